"""Texts of the message boxes' buttons beside OK and Cancel (1450, 1451)."""

TEXTS = {
    4176: ("是", "Yes", "Sí", "Ja", "Sì"),
    4177: ("否", "No", "No", "Nein", "No"),
}
