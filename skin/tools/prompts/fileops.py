"""Texts of the File menu's requests: the file-type filters of the file dialogs (each
description and pattern followed by a bar), the wave file's load report, and the settings
file's export and import reports."""

TEXTS = {
    2467: ("位图文件 (*.BMP)|*.BMP|", "Bitmap files (*.BMP)|*.BMP|", "Archivos de mapa de bits (*.BMP)|*.BMP|",
           "Bitmap-Dateien (*.BMP)|*.BMP|", "File bitmap (*.BMP)|*.BMP|"),
    2468: ("PDF文件 (*.PDF)|*.PDF|", "PDF files (*.PDF)|*.PDF|", "Archivos PDF (*.PDF)|*.PDF|",
           "PDF-Dateien (*.PDF)|*.PDF|", "File PDF (*.PDF)|*.PDF|"),
    2469: ("文本文件 (*.TXT)|*.TXT|", "Text files (*.TXT)|*.TXT|", "Archivos de texto (*.TXT)|*.TXT|",
           "Textdateien (*.TXT)|*.TXT|", "File di testo (*.TXT)|*.TXT|"),
    2470: ("CSV 文件 (*.CSV)|*.CSV|", "CSV files (*.CSV)|*.CSV|", "Archivos CSV (*.CSV)|*.CSV|",
           "CSV-Dateien (*.CSV)|*.CSV|", "File CSV (*.CSV)|*.CSV|"),
    2471: ("波形数据文件 (*.TQData)|*.TQData|", "Wave data files (*.TQData)|*.TQData|",
           "Archivos de datos de onda (*.TQData)|*.TQData|", "Wellenform-Datendateien (*.TQData)|*.TQData|",
           "File di dati forma d'onda (*.TQData)|*.TQData|"),
    2483: ("文件已加载。", "The file has been loaded.", "El archivo se ha cargado.", "Die Datei wurde geladen.",
           "Il file è stato caricato."),
    4009: ("设置已导入。", "The settings have been imported.", "Los ajustes se han importado.",
           "Die Einstellungen wurden importiert.", "Le impostazioni sono state importate."),
    4010: ("无法导入设置文件，未做任何更改。", "The settings file could not be imported; nothing was changed.",
           "No se pudo importar el archivo de ajustes; no se ha cambiado nada.",
           "Die Einstellungsdatei konnte nicht importiert werden; nichts wurde geändert.",
           "Impossibile importare il file di impostazioni; non è stato modificato nulla."),
    4011: ("设置已导出。", "The settings have been exported.", "Los ajustes se han exportado.",
           "Die Einstellungen wurden exportiert.", "Le impostazioni sono state esportate."),
    4012: ("无法导出设置文件。", "The settings file could not be written.", "No se pudo escribir el archivo de ajustes.",
           "Die Einstellungsdatei konnte nicht geschrieben werden.", "Impossibile scrivere il file di impostazioni."),
    4016: ("示波器设置文件", "Scope settings files", "Archivos de ajustes del osciloscopio",
           "Oszilloskop-Einstellungsdateien", "File di impostazioni dell'oscilloscopio"),
}
