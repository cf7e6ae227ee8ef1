# Texts of the time-domain view's context menu.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    1120: ("新建视图", "New view", "Nueva vista", "Neue Ansicht", "Nuova vista"),
    1121: ("关闭此视图", "Close view", "Cerrar vista", "Ansicht schließen", "Chiudi vista"),
    1123: ("X 轴来源", "X source", "Fuente X", "X-Quelle", "Sorgente X"),
    1130: ("相位细分", "Phase divisions", "Divisiones de fase", "Phasenteilung", "Divisioni di fase"),
}
