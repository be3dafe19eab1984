// Vacío hasta que haya ventanas.
