# Texts of the view exports, printing and the logic view's options.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    1906: ("阈值1", "Threshold 1", "Umbral 1", "Schwelle 1", "Soglia 1"),
    1907: ("阈值2", "Threshold 2", "Umbral 2", "Schwelle 2", "Soglia 2"),
    61705: ("无法开始打印。", "Printing could not be started.", "No se pudo iniciar la impresión.",
            "Der Druck konnte nicht gestartet werden.", "Impossibile avviare la stampa."),
}
