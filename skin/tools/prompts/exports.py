# Texts of the view exports, printing and the logic view's options.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    61705: ("无法开始打印。", "Printing could not be started.", "No se pudo iniciar la impresión.",
            "Der Druck konnte nicht gestartet werden.", "Impossibile avviare la stampa."),
}
