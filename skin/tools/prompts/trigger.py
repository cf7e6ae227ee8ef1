# Texts of the trigger dialog: its title, the labels of its edits and lists, the direction
# items of the trigger kinds and the time conditions.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    1111: ("高级触发设置", "Advanced trigger settings", "Ajustes avanzados de disparo", "Erweiterte Triggereinstellungen", "Impostazioni avanzate di trigger"),
    2314: ("上限电平", "Upper level", "Nivel superior", "Obere Schwelle", "Livello superiore"),
    2315: ("下限电平", "Lower level", "Nivel inferior", "Untere Schwelle", "Livello inferiore"),
    2316: ("迟滞", "Hysteresis", "Histéresis", "Hysterese", "Isteresi"),
    2317: ("方向", "Direction", "Dirección", "Richtung", "Direzione"),
    2318: ("条件", "Condition", "Condición", "Bedingung", "Condizione"),
    2319: ("时间", "Time", "Tiempo", "Zeit", "Tempo"),
    2320: ("时间 2", "Time 2", "Tiempo 2", "Zeit 2", "Tempo 2"),
    2321: ("触发方式", "Sweep", "Barrido", "Ablenkung", "Scansione"),
    2322: ("上升沿", "Rising edge", "Flanco ascendente", "Steigende Flanke", "Fronte di salita"),
    2323: ("下降沿", "Falling edge", "Flanco descendente", "Fallende Flanke", "Fronte di discesa"),
    2324: ("双沿", "Either edge", "Ambos flancos", "Beide Flanken", "Entrambi i fronti"),
    2325: ("进入窗口", "Entering the window", "Entrada en la ventana", "Eintritt ins Fenster", "Ingresso nella finestra"),
    2326: ("离开窗口", "Leaving the window", "Salida de la ventana", "Austritt aus dem Fenster", "Uscita dalla finestra"),
    2327: ("进入或离开窗口", "Entering or leaving", "Entrada o salida", "Eintritt oder Austritt", "Ingresso o uscita"),
    2329: ("正脉冲", "Positive pulse", "Pulso positivo", "Positiver Impuls", "Impulso positivo"),
    2330: ("负脉冲", "Negative pulse", "Pulso negativo", "Negativer Impuls", "Impulso negativo"),
    2332: ("窗口内", "Inside the window", "Dentro de la ventana", "Innerhalb des Fensters", "Dentro la finestra"),
    2333: ("窗口外", "Outside the window", "Fuera de la ventana", "Außerhalb des Fensters", "Fuori dalla finestra"),
    2334: ("触发电平", "Level", "Nivel", "Pegel", "Livello"),
    2335: ("小于", "Shorter than", "Más corto que", "Kürzer als", "Più breve di"),
    2336: ("大于", "Longer than", "Más largo que", "Länger als", "Più lungo di"),
    2337: ("介于之间", "Between", "Entre", "Zwischen", "Tra"),
    2338: ("不在之间", "Outside", "Fuera de", "Außerhalb", "Al di fuori di"),
}
