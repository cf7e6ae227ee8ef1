# Texts of the cursor readout, the ruler edit box and the tab strip.
TEXTS = {
    1930: ("锁定这对光标", "Lock the cursor pair", "Bloquear el par de cursores", "Cursorpaar sperren",
           "Blocca la coppia di cursori"),
}
