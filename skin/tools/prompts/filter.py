# Texts of the low-pass filter dialog.
# key: (Chinese, English, Spanish, German, Italian)
TEXTS = {
    2520: ("启用滤波", "Filter on", "Filtro activo", "Filter an", "Filtro attivo"),
}
