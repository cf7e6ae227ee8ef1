# Texts of the cursor readout, the ruler edit box and the tab strip.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    1930: ("锁定这对光标", "Lock the cursor pair", "Bloquear el par de cursores", "Cursorpaar sperren",
           "Blocca la coppia di cursori"),
    1950: ("光标读数", "Cursor readout", "Lectura de cursores", "Cursoranzeige", "Lettura dei cursori"),
    1951: ("光标 1", "Cursor 1", "Cursor 1", "Cursor 1", "Cursore 1"),
    1952: ("光标 2", "Cursor 2", "Cursor 2", "Cursor 2", "Cursore 2"),
    1953: ("差值", "Difference", "Diferencia", "Differenz", "Differenza"),
}
