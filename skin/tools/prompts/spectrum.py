# Texts of the spectrum view, the add-measurement dialog and the FFT options dialog.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    1043: ("高级", "Advanced", "Avanzado", "Erweitert", "Avanzate"),
    2201: ("频谱选项", "Spectrum options", "Opciones de espectro", "Spektrumoptionen", "Opzioni spettro"),
    2202: ("阻抗 (Ω)", "Impedance (Ω)", "Impedancia (Ω)", "Impedanz (Ω)", "Impedenza (Ω)"),
    2203: ("参考电平", "Reference level", "Nivel de referencia", "Bezugspegel", "Livello di riferimento"),
    2204: ("FFT 点数", "FFT points", "Puntos FFT", "FFT-Punkte", "Punti FFT"),
    2205: ("窗函数", "Window", "Ventana", "Fensterfunktion", "Finestra"),
    2206: ("垂直轴", "Vertical axis", "Eje vertical", "Vertikale Achse", "Asse verticale"),
    2207: ("显示", "Display", "Visualización", "Anzeige", "Visualizzazione"),
    2208: ("刻度", "Scale", "Escala", "Skala", "Scala"),
    2209: ("单位", "Unit", "Unidad", "Einheit", "Unità"),
    2210: ("水平轴", "Horizontal axis", "Eje horizontal", "Horizontale Achse", "Asse orizzontale"),
    2211: ("刻度", "Scale", "Escala", "Skala", "Scala"),
    2220: ("幅度", "Amplitude", "Amplitud", "Amplitude", "Ampiezza"),
    2223: ("对数", "Logarithmic", "Logarítmica", "Logarithmisch", "Logaritmica"),
    2224: ("线性", "Linear", "Lineal", "Linear", "Lineare"),
    2229: ("阻抗和参考电平必须大于 0。", "Impedance and reference level must be above 0.",
           "La impedancia y el nivel de referencia deben ser mayores que 0.",
           "Impedanz und Bezugspegel müssen größer als 0 sein.",
           "Impedenza e livello di riferimento devono essere maggiori di 0."),
}
