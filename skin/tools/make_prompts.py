#!/usr/bin/env python3
"""Writes the five language tables skin/ZD350Skin/{CN,EN,ESP,GEN,IT}/Prompt.xml from the table
below (root "ROOT", elements "Prompt" with "key" and "value"). Run: python3 skin/tools/make_prompts.py"""
import os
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
    1340: ("数字通道", "Digital channels", "Canales digitales", "Digitalkanäle", "Canali digitali"),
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


def main():
    for index, lang in enumerate(LANGS):
        folder = os.path.join(ROOT, lang)
        os.makedirs(folder, exist_ok=True)
        lines = ['<?xml version="1.0" encoding="utf-8"?>', "<ROOT>"]
        for key in sorted(TEXTS):
            lines.append(f"  <Prompt key=\"{key}\" value={quoteattr(TEXTS[key][index])}/>")
        lines += ["</ROOT>", ""]
        with open(os.path.join(folder, "Prompt.xml"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print("wrote", lang, len(TEXTS), "texts")


if __name__ == "__main__":
    main()
