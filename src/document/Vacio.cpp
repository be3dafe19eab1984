// Vacío hasta que la carpeta tenga código propio.
