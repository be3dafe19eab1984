#!/usr/bin/env python3
"""capas.py [SRC]: las inclusiones que van contra los pisos del código.

Cada carpeta de src/ tiene su piso; un fichero incluye cabeceras de su
carpeta, de los pisos de abajo y de su mismo piso donde se permite
(registros y envio no se incluyen entre sí; signing no ve el libro). Las
ventanas que viven en store/ y signing/ (ficheros u*) son del piso de las
ventanas y no cuentan. Además, ninguna carpeta puede formar un círculo con
otras, ningún fichero pasa de 1 000 líneas y el que pasa de 600 empieza con
un comentario que dice por qué sigue entero. Dice cada falta y sale con 1 si
hay alguna.
"""
import collections
import os
import re
import sys

PISO = {"invoice": 0, "document": 1, "store": 2, "libro": 2, "signing": 2,
        "registros": 3, "envio": 3, "acciones": 4, "ui": 5, "ventanas": 5,
        "app": 6, "cli": 6}
PROHIBIDAS = {("signing", "libro"), ("registros", "envio"), ("envio", "registros"),
              ("libro", "signing"), ("store", "libro"), ("store", "signing"),
              ("libro", "store")}
# Del mismo piso se permite solo lo que está aquí (quien incluye, incluido).
MISMO_PISO = {("signing", "store"), ("ventanas", "ui")}
INCLUSION = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def ventana(carpeta, fichero):
    return carpeta in ("store", "signing") and fichero.startswith("u")


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "src"
    donde = collections.defaultdict(set)
    for raiz, _, ficheros in os.walk(src):
        carpeta = os.path.relpath(raiz, src).split(os.sep)[0]
        for f in ficheros:
            donde[f].add(carpeta)
    malas = []
    grafo = collections.defaultdict(set)
    for raiz, _, ficheros in os.walk(src):
        yo = os.path.relpath(raiz, src).split(os.sep)[0]
        if yo not in PISO:
            continue
        for f in sorted(ficheros):
            if not f.endswith((".cpp", ".h")) or ventana(yo, f):
                continue
            with open(os.path.join(raiz, f), encoding="utf-8", errors="replace") as fh:
                for n, linea in enumerate(fh, 1):
                    m = INCLUSION.match(linea)
                    if not m:
                        continue
                    for ellos in donde.get(os.path.basename(m.group(1)), ()):
                        if ellos == yo or ellos not in PISO:
                            continue
                        grafo[yo].add(ellos)
                        arriba = PISO[ellos] > PISO[yo]
                        igual = PISO[ellos] == PISO[yo] and (yo, ellos) not in MISMO_PISO
                        if arriba or igual or (yo, ellos) in PROHIBIDAS:
                            malas.append("%s/%s:%d incluye %s/%s" %
                                         (yo, f, n, ellos, os.path.basename(m.group(1))))
    circulos = Circulos(grafo)
    largos = Largos(src)
    for linea in malas + largos:
        print(linea)
    for c in circulos:
        print("círculo entre carpetas: " + " -> ".join(c + [c[0]]))
    print("%d inclusiones contra los pisos, %d círculos, %d ficheros largos" %
          (len(malas), len(circulos), len(largos)))
    return 1 if malas or circulos or largos else 0


def Largos(src):
    """Los ficheros de más de 1 000 líneas, y los de más de 600 sin su porqué."""
    faltas = []
    for raiz, _, ficheros in os.walk(src):
        for f in sorted(ficheros):
            if not f.endswith((".cpp", ".h")):
                continue
            ruta = os.path.join(raiz, f)
            with open(ruta, encoding="utf-8", errors="replace") as fh:
                lineas = fh.read().split("\n")
            n = len(lineas) - (1 if lineas and lineas[-1] == "" else 0)
            if n > 1000:
                faltas.append("%s: %d líneas (más de 1 000)" % (ruta, n))
            elif n > 600 and not lineas[0].startswith("//"):
                faltas.append("%s: %d líneas sin un comentario al principio que diga por qué" %
                              (ruta, n))
    return faltas


def Circulos(grafo):
    """Las componentes fuertemente conexas de más de una carpeta (Tarjan)."""
    indice, bajo, pila, en_pila, salida = {}, {}, [], set(), []
    contador = [0]

    def visitar(v):
        indice[v] = bajo[v] = contador[0]
        contador[0] += 1
        pila.append(v)
        en_pila.add(v)
        for w in sorted(grafo.get(v, ())):
            if w not in indice:
                visitar(w)
                bajo[v] = min(bajo[v], bajo[w])
            elif w in en_pila:
                bajo[v] = min(bajo[v], indice[w])
        if bajo[v] == indice[v]:
            componente = []
            while True:
                w = pila.pop()
                en_pila.discard(w)
                componente.append(w)
                if w == v:
                    break
            if len(componente) > 1:
                salida.append(sorted(componente))

    for v in sorted(list(grafo)):
        if v not in indice:
            visitar(v)
    return salida


if __name__ == "__main__":
    sys.exit(main())
