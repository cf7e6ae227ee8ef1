#!/usr/bin/env python3
"""Writes the five language tables skin/ZD350Skin/{CN,EN,ESP,GEN,IT}/Prompt.xml from the table
below and from the tables of skin/tools/prompts/*.py (each a dict TEXTS of the same form, one
file per area of the program), with root "ROOT", elements "Prompt" with "key" and "value",
sorted by key. A key given twice is an error.

The Prompt.xml files are written from these tables only: never edit them by hand. To add or
change a text, edit the area file it belongs to (or this table) and run
    python3 skin/tools/make_prompts.py
The test suite (ctest test prompt_tables, registered in tests/skin/) runs
    python3 skin/tools/make_prompts.py --check
which writes nothing and fails, naming the keys that differ, when a Prompt.xml is not exactly
what the tables give. For a key found only in the Prompt.xml files it prints the table entry to
paste into an area file. The writer refuses to drop such keys unless given --drop."""
import argparse
import glob
import importlib.util
import json
import os
import sys
from xml.etree import ElementTree
from xml.sax.saxutils import quoteattr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ZD350Skin")
LANGS = ["CN", "EN", "ESP", "GEN", "IT"]

# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    # general buttons and tooltips
    1003: ("关闭", "Close", "Cerrar", "Schließen", "Chiudi"),
    1450: ("确定", "OK", "Aceptar", "OK", "OK"),
    1451: ("取消", "Cancel", "Cancelar", "Abbrechen", "Annulla"),
    # File menu
    1310: ("连接设备", "Connect device", "Conectar equipo", "Gerät verbinden", "Collega dispositivo"),
    1311: ("打开", "Open...", "Abrir...", "Öffnen...", "Apri..."),
    1312: ("保存波形文件", "Save wave file...", "Guardar archivo de onda...", "Wellenformdatei speichern...", "Salva file forma d'onda..."),
    1313: ("退出", "Exit", "Salir", "Beenden", "Esci"),
    1315: ("导出 PDF", "Export PDF...", "Exportar PDF...", "PDF exportieren...", "Esporta PDF..."),
    1316: ("导出设置", "Export settings...", "Exportar ajustes...", "Einstellungen exportieren...", "Esporta impostazioni..."),
    1317: ("导入设置", "Import settings...", "Importar ajustes...", "Einstellungen importieren...", "Importa impostazioni..."),
    1324: ("导出 CSV", "Export CSV...", "Exportar CSV...", "CSV exportieren...", "Esporta CSV..."),
    1325: ("打印预览", "Print preview", "Vista previa", "Druckvorschau", "Anteprima di stampa"),
    1326: ("打印", "Print...", "Imprimir...", "Drucken...", "Stampa..."),
    1327: ("导出图片", "Export image...", "Exportar imagen...", "Bild exportieren...", "Esporta immagine..."),
    1328: ("导出文本", "Export text...", "Exportar texto...", "Text exportieren...", "Esporta testo..."),
    # Edit menu
    1320: ("复制为图片", "Copy as image", "Copiar como imagen", "Als Bild kopieren", "Copia come immagine"),
    1321: ("复制为文本", "Copy as text", "Copiar como texto", "Als Text kopieren", "Copia come testo"),
    # Measure menu
    1330: ("添加测量", "Add measurement", "Añadir medición", "Messung hinzufügen", "Aggiungi misura"),
    1331: ("编辑测量", "Edit measurement", "Editar medición", "Messung bearbeiten", "Modifica misura"),
    1332: ("删除测量", "Delete measurement", "Eliminar medición", "Messung löschen", "Elimina misura"),
    # Tool menu
    1340: ("数学通道", "Math channels", "Canales matemáticos", "Mathematikkanäle", "Canali matematici"),
    1341: ("探头", "Probes", "Sondas", "Tastköpfe", "Sonde"),
    1342: ("参考波形", "Reference waves", "Ondas de referencia", "Referenzkurven", "Forme d'onda di riferimento"),
    1343: ("串行解码", "Serial decoding", "Decodificación serie", "Serielle Dekodierung", "Decodifica seriale"),
    1344: ("滤波器", "Filters", "Filtros", "Filter", "Filtri"),
    1345: ("首选项", "Preferences", "Preferencias", "Einstellungen", "Preferenze"),
    1348: ("频谱选项", "Spectrum options", "Opciones de espectro", "Spektrumoptionen", "Opzioni spettro"),
    3200: ("数字通道选项", "Digital options", "Opciones digitales", "Digitaloptionen", "Opzioni digitali"),
    # Automotive menu
    1350: ("充电系统", "Charging system", "Sistema de carga", "Ladesystem", "Sistema di ricarica"),
    1351: ("传感器", "Sensors", "Sensores", "Sensoren", "Sensori"),
    1352: ("执行器", "Actuators", "Actuadores", "Aktoren", "Attuatori"),
    1353: ("点火", "Ignition", "Encendido", "Zündung", "Accensione"),
    1354: ("车载网络", "Vehicle networks", "Redes del vehículo", "Fahrzeugnetzwerke", "Reti del veicolo"),
    1355: ("测试", "Tests", "Pruebas", "Prüfungen", "Prove"),
    1356: ("附件", "Accessories", "Accesorios", "Zubehör", "Accessori"),
    1357: ("摩托车", "Motorcycle", "Motocicleta", "Motorrad", "Motocicletta"),
    1358: ("附件指南", "Accessories guide", "Guía de accesorios", "Zubehörhandbuch", "Guida agli accessori"),
    # Help and Mode menus
    1364: ("关于", "About", "Acerca de", "Über", "Informazioni"),
    1365: ("检查更新", "Check for updates", "Buscar actualizaciones", "Nach Updates suchen", "Cerca aggiornamenti"),
    1370: ("普通模式", "Normal mode", "Modo normal", "Normalmodus", "Modalità normale"),
    1371: ("测试模式", "Test mode", "Modo de prueba", "Testmodus", "Modalità test"),
    # list and library buttons
    1707: ("新建", "New", "Nuevo", "Neu", "Nuovo"),
    1708: ("编辑", "Edit", "Editar", "Bearbeiten", "Modifica"),
    1709: ("删除", "Delete", "Eliminar", "Löschen", "Elimina"),
    1710: ("复制", "Copy", "Copiar", "Kopieren", "Copia"),
    1711: ("导入", "Import", "Importar", "Importieren", "Importa"),
    1712: ("导出", "Export", "Exportar", "Exportieren", "Esporta"),
    1801: ("名称", "Name", "Nombre", "Name", "Nome"),
    1802: ("范围", "Span", "Intervalo", "Spanne", "Intervallo"),
    1803: ("数值", "Value", "Valor", "Wert", "Valore"),
    1804: ("平均值", "Average", "Promedio", "Mittelwert", "Media"),
    1805: ("采样数", "Samples", "Muestras", "Abtastwerte", "Campioni"),
    1806: ("最小化", "Minimise", "Minimizar", "Minimieren", "Riduci a icona"),
    1002: ("还原", "Restore", "Restaurar", "Wiederherstellen", "Ripristina"),
    1122: ("通道", "Channel", "Canal", "Kanal", "Canale"),
    1400: ("帮助", "Help", "Ayuda", "Hilfe", "Guida"),
    1401: ("选择通道", "Channel", "Canal", "Kanal", "Canale"),
    1402: ("测量类型", "Measurement", "Medición", "Messung", "Misura"),
    1403: ("测量区间", "Section", "Sección", "Bereich", "Sezione"),
    1404: ("选择区间", "Select the section", "Seleccione la sección", "Bereich wählen", "Selezionare la sezione"),
    1408: ("解码结果", "Decoding results", "Resultados de decodificación", "Dekodierergebnisse", "Risultati di decodifica"),
    1409: ("测量结果", "Measurement results", "Resultados de medición", "Messergebnisse", "Risultati di misura"),
    1440: ("整个波形", "Whole record", "Registro completo", "Gesamte Aufzeichnung", "Intera registrazione"),
    # time-domain measurements
    1410: ("最大值", "Maximum", "Máximo", "Maximum", "Massimo"),
    1411: ("最小值", "Minimum", "Mínimo", "Minimum", "Minimo"),
    1412: ("峰峰值", "Peak to peak", "Pico a pico", "Spitze-Spitze", "Picco-picco"),
    1413: ("标准差", "Standard deviation", "Desviación estándar", "Standardabweichung", "Deviazione standard"),
    1414: ("周期", "Period", "Periodo", "Periode", "Periodo"),
    1415: ("平均值", "Mean", "Media", "Mittelwert", "Media"),
    1416: ("占空比", "Duty cycle", "Ciclo de trabajo", "Tastverhältnis", "Duty cycle"),
    1417: ("下降斜率", "Falling slope", "Pendiente de bajada", "Fallende Steigung", "Pendenza di discesa"),
    1418: ("频率", "Frequency", "Frecuencia", "Frequenz", "Frequenza"),
    1419: ("下降时间", "Fall time", "Tiempo de bajada", "Fallzeit", "Tempo di discesa"),
    1420: ("正脉宽", "Positive width", "Ancho positivo", "Positive Breite", "Larghezza positiva"),
    1421: ("负脉宽", "Negative width", "Ancho negativo", "Negative Breite", "Larghezza negativa"),
    1422: ("上升时间", "Rise time", "Tiempo de subida", "Anstiegszeit", "Tempo di salita"),
    1423: ("上升斜率", "Rising slope", "Pendiente de subida", "Steigende Steigung", "Pendenza di salita"),
    1424: ("均方根值", "RMS", "Valor eficaz", "Effektivwert", "Valore efficace"),
    1425: ("幅度", "Amplitude", "Amplitud", "Amplitude", "Ampiezza"),
    1426: ("顶端值", "Top", "Nivel alto", "Oberer Pegel", "Livello alto"),
    1427: ("底端值", "Base", "Nivel bajo", "Unterer Pegel", "Livello basso"),
    1428: ("上升过冲", "Rising overshoot", "Sobreoscilación de subida", "Überschwingen steigend", "Sovraelongazione in salita"),
    1429: ("上升预冲", "Rising preshoot", "Preoscilación de subida", "Vorschwingen steigend", "Preelongazione in salita"),
    1430: ("下降预冲", "Falling preshoot", "Preoscilación de bajada", "Vorschwingen fallend", "Preelongazione in discesa"),
    1431: ("下降过冲", "Falling overshoot", "Sobreoscilación de bajada", "Überschwingen fallend", "Sovraelongazione in discesa"),
    1432: ("交流均方根值", "AC RMS", "Valor eficaz CA", "AC-Effektivwert", "Valore efficace CA"),
    1433: ("正占空比", "Positive duty cycle", "Ciclo de trabajo positivo", "Positives Tastverhältnis", "Duty cycle positivo"),
    1434: ("负占空比", "Negative duty cycle", "Ciclo de trabajo negativo", "Negatives Tastverhältnis", "Duty cycle negativo"),
    1435: ("最大值时刻", "Time of maximum", "Instante del máximo", "Zeitpunkt des Maximums", "Istante del massimo"),
    1436: ("最小值时刻", "Time of minimum", "Instante del mínimo", "Zeitpunkt des Minimums", "Istante del minimo"),
    1437: ("负面积", "Negative area", "Área negativa", "Negative Fläche", "Area negativa"),
    1438: ("正面积", "Positive area", "Área positiva", "Positive Fläche", "Area positiva"),
    1439: ("面积", "Area", "Área", "Fläche", "Area"),
    # spectrum measurements
    2101: ("峰值频率", "Peak frequency", "Frecuencia de pico", "Spitzenfrequenz", "Frequenza di picco"),
    2102: ("峰值电平", "Peak level", "Nivel de pico", "Spitzenpegel", "Livello di picco"),
    2103: ("峰值幅度", "Peak amplitude", "Amplitud de pico", "Spitzenamplitude", "Ampiezza di picco"),
    2104: ("总功率", "Total power", "Potencia total", "Gesamtleistung", "Potenza totale"),
    2105: ("总谐波失真", "THD", "THD", "THD", "THD"),
    2106: ("总谐波失真 (dB)", "THD (dB)", "THD (dB)", "THD (dB)", "THD (dB)"),
    2107: ("总谐波失真加噪声 (dB)", "THD+N (dB)", "THD+N (dB)", "THD+N (dB)", "THD+N (dB)"),
    2108: ("无杂散动态范围 (dB)", "SFDR (dB)", "SFDR (dB)", "SFDR (dB)", "SFDR (dB)"),
    2109: ("信纳比 (dB)", "SINAD (dB)", "SINAD (dB)", "SINAD (dB)", "SINAD (dB)"),
    2110: ("信噪比 (dB)", "SNR (dB)", "SNR (dB)", "SNR (dB)", "SNR (dB)"),
    2111: ("峰值比", "Peak ratio", "Relación de picos", "Spitzenverhältnis", "Rapporto dei picchi"),
    # spectrum options
    2212: ("矩形窗", "Rectangle", "Rectangular", "Rechteck", "Rettangolare"),
    2213: ("布莱克曼窗", "Blackman", "Blackman", "Blackman", "Blackman"),
    2214: ("布莱克曼-哈里斯窗", "Blackman-Harris", "Blackman-Harris", "Blackman-Harris", "Blackman-Harris"),
    2215: ("平顶窗", "Flat top", "Flat top", "Flat-Top", "Flat top"),
    2216: ("高斯窗", "Gaussian", "Gaussiana", "Gauß", "Gaussiana"),
    2217: ("汉明窗", "Hamming", "Hamming", "Hamming", "Hamming"),
    2218: ("汉宁窗", "Hanning", "Hanning", "Hanning", "Hanning"),
    2219: ("三角窗", "Triangle", "Triangular", "Dreieck", "Triangolare"),
    2225: ("dBV", "dBV", "dBV", "dBV", "dBV"),
    2226: ("dBu", "dBu", "dBu", "dBu", "dBu"),
    2227: ("dBm", "dBm", "dBm", "dBm", "dBm"),
    2228: ("dB（参考）", "dB (reference)", "dB (referencia)", "dB (Referenz)", "dB (riferimento)"),
    # trigger kinds
    2300: ("边沿", "Edge", "Flanco", "Flanke", "Fronte"),
    2301: ("高级边沿", "Advanced edge", "Flanco avanzado", "Erweiterte Flanke", "Fronte avanzato"),
    2302: ("窗口", "Window", "Ventana", "Fenster", "Finestra"),
    2303: ("脉宽", "Pulse width", "Ancho de pulso", "Pulsbreite", "Larghezza impulso"),
    2304: ("间隔", "Interval", "Intervalo", "Intervall", "Intervallo"),
    2305: ("窗口脉宽", "Window pulse width", "Ancho de pulso en ventana", "Fenster-Pulsbreite", "Larghezza impulso in finestra"),
    2306: ("电平丢失", "Level dropout", "Pérdida de nivel", "Pegelausfall", "Perdita di livello"),
    2307: ("窗口丢失", "Window dropout", "Pérdida de ventana", "Fensterausfall", "Perdita di finestra"),
    2308: ("窄脉冲", "Short pulse", "Pulso corto", "Kurzer Puls", "Impulso breve"),
    2339: ("逻辑", "Logic", "Lógica", "Logik", "Logica"),
    # channel panel and views
    1100: ("无", "None", "Ninguno", "Keiner", "Nessuno"),
    1101: ("自动", "Auto", "Automático", "Automatisch", "Automatico"),
    1102: ("重复", "Repeat", "Repetir", "Wiederholen", "Ripeti"),
    1103: ("单次", "Single", "Único", "Einzeln", "Singolo"),
    1126: ("示波器 ", "Scope ", "Osciloscopio ", "Oszilloskop ", "Oscilloscopio "),
    1127: ("频谱 ", "Spectrum ", "Espectro ", "Spektrum ", "Spettro "),
    1129: ("逻辑 ", "Logic ", "Lógica ", "Logik ", "Logica "),
    1200: ("通道 A", "Channel A", "Canal A", "Kanal A", "Canale A"),
    1201: ("通道 B", "Channel B", "Canal B", "Kanal B", "Canale B"),
    1202: ("通道 C", "Channel C", "Canal C", "Kanal C", "Canale C"),
    1203: ("通道 D", "Channel D", "Canal D", "Kanal D", "Canale D"),
    1205: ("关闭", "Off", "Apagado", "Aus", "Spento"),
    1206: ("自动", "Auto", "Automático", "Automatisch", "Automatico"),
    1208: ("交流", "AC", "CA", "AC", "CA"),
    1209: ("直流", "DC", "CC", "DC", "CC"),
    1500: ("缩放视图", "Zoom", "Zoom", "Zoom", "Zoom"),
    2100: ("请稍候...", "Please wait...", "Espere, por favor...", "Bitte warten...", "Attendere prego..."),
    # file progress window
    2474: ("正在保存...", "Saving...", "Guardando...", "Speichern...", "Salvataggio..."),
    2476: ("无法保存文件，请检查路径。", "The file could not be saved. Please check the path.",
           "No se pudo guardar el archivo. Compruebe la ruta.", "Die Datei konnte nicht gespeichert werden. Bitte prüfen Sie den Pfad.",
           "Impossibile salvare il file. Controllare il percorso."),
    2478: ("完成", "Done", "Terminado", "Fertig", "Completato"),
    2480: ("正在加载...", "Loading...", "Cargando...", "Laden...", "Caricamento..."),
    2482: ("无法读取文件。", "The file could not be read.", "No se pudo leer el archivo.",
           "Die Datei konnte nicht gelesen werden.", "Impossibile leggere il file."),
}


def load_texts(path):
    found = importlib.util.spec_from_file_location(os.path.basename(path)[:-3], path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.TEXTS


def all_texts():
    texts = dict(TEXTS)
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(here, "prompts", "*.py"))):
        for key, value in load_texts(path).items():
            if key in texts:
                raise SystemExit(f"{path}: text {key} is defined twice")
            if len(value) != len(LANGS):
                raise SystemExit(f"{path}: text {key} needs {len(LANGS)} languages")
            texts[key] = value
    return texts


def render(texts, index):
    """The Prompt.xml of the language LANGS[index], as text."""
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<ROOT>"]
    for key in sorted(texts):
        lines.append(f"  <Prompt key=\"{key}\" value={quoteattr(texts[key][index])}/>")
    lines += ["</ROOT>", ""]
    return "\n".join(lines)


def read_table(path):
    """(key: value of a Prompt.xml file, problems found reading it)."""
    if not os.path.exists(path):
        return {}, ["is missing"]
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        return {}, [f"is not well-formed XML: {error}"]
    table, problems = {}, []
    for element in root:
        key = element.get("key", "")
        if not key.isdigit():
            problems.append(f"has a Prompt without a numeric key: {ElementTree.tostring(element, 'unicode').strip()}")
        elif int(key) in table:
            problems.append(f"gives key {key} twice")
        else:
            table[int(key)] = element.get("value")
    return table, problems


def table_entry(key, values):
    """The line(s) to paste into an area file's TEXTS for this key."""
    quoted = [json.dumps(value, ensure_ascii=False) for value in values]
    line = f"    {key}: ({', '.join(quoted)}),"
    if len(line) <= 120:
        return line
    indent = " " * len(f"    {key}: (")
    return f"    {key}: (" + (",\n" + indent).join(quoted) + "),"


def compare(texts, root):
    """Problems of the Prompt.xml files under root against the tables, one line each, and the
    table entries of the keys found only in the files."""
    problems, only_in_files = [], {}
    for index, lang in enumerate(LANGS):
        path = os.path.join(root, lang, "Prompt.xml")
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == render(texts, index).encode("utf-8"):
                    continue
        table, read_problems = read_table(path)
        problems += [f"{lang}/Prompt.xml {problem}" for problem in read_problems]
        if read_problems and not table:
            continue
        differing = False
        for key in sorted(set(table) | set(texts)):
            if key not in texts:
                problems.append(f"{lang}/Prompt.xml key {key} is in no table: {table[key]!r}")
                only_in_files.setdefault(key, {})[lang] = table[key]
            elif key not in table:
                problems.append(f"{lang}/Prompt.xml lacks key {key}: {texts[key][index]!r}")
            elif table[key] != texts[key][index]:
                problems.append(f"{lang}/Prompt.xml key {key} is {table[key]!r}, the table has {texts[key][index]!r}")
            else:
                continue
            differing = True
        if not differing and not read_problems:
            problems.append(f"{lang}/Prompt.xml holds the same texts but not in the generator's layout "
                            "(order, spacing, quoting or line ends)")
    entries = [table_entry(key, [values.get(lang, "") for lang in LANGS])
               for key, values in sorted(only_in_files.items())]
    return problems, entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail naming the keys whose Prompt.xml texts differ from the tables")
    parser.add_argument("--drop", action="store_true",
                        help="write even when the Prompt.xml files hold keys that no table has (they are removed)")
    parser.add_argument("--root", default=ROOT, help="the folder holding the language folders (default: the skin)")
    args = parser.parse_args()
    texts = all_texts()
    problems, entries = compare(texts, args.root)
    if entries:
        print("Entries for the keys found only in Prompt.xml (paste them into their area file "
              "under skin/tools/prompts/):\n" + "\n".join(entries), file=sys.stderr)
    if args.check:
        if problems:
            print("\n".join(problems), file=sys.stderr)
            print("The Prompt.xml files differ from the tables of skin/tools/make_prompts.py; edit the "
                  "tables and run it.", file=sys.stderr)
            return 1
        print("all", len(LANGS), "language tables match;", len(texts), "texts")
        return 0
    if entries and not args.drop:
        print("Nothing written: add these keys to the tables, or pass --drop to remove them.", file=sys.stderr)
        return 1
    for index, lang in enumerate(LANGS):
        folder = os.path.join(args.root, lang)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "Prompt.xml"), "w", encoding="utf-8", newline="") as f:
            f.write(render(texts, index))
        print("wrote", lang, len(texts), "texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
