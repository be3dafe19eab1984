// El escritor de todos los ficheros enteros (factura, firma, INI): nunca a
// través de un enlace, nunca sobre una entrada, nunca en algo que no sea un
// fichero normal; un fichero reemplazado conserva permisos y dueño.
#include "Error.h"
#include "EscrituraAtomica.h"
#include "comun/Ficheros.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// kVictima fills the files that already exist, victims and inputs alike, so a later comparison
// proves they were left unchanged; kNuevo is what each write attempts.
const QByteArray kVictima = "no tocar\n";
const QByteArray kNuevo = "<Facturae/>\n";

// Escribe kNuevo en la ruta; el mensaje del error, o vacío si se escribió.
QString Guardar(const QString& ruta, const QStringList& entradas = {}) {
    // The whole writer lifetime runs inside the lambda, so the destructor of f also runs there,
    // both on success and on a throw.
    return Mensaje([&] {
        EscrituraAtomica f(ruta, entradas);
        f.Escribir(kNuevo);
        f.Terminar();
    });
}

struct stat Datos(const QString& ruta) {
    // lstat reports on a symlink itself, not on its target. The zero-initialised struct is
    // returned as it is if the call fails, because its result is not checked.
    struct stat st {};
    ::lstat(QFile::encodeName(ruta).constData(), &st);
    return st;
}

mode_t Modo(const QString& ruta) {
    // The mask keeps the permission bits plus setuid, setgid and sticky, so a dropped setuid bit
    // shows up in comparisons.
    return Datos(ruta).st_mode & 07777;
}

bool Crear(const QString& ruta, const QByteArray& bytes, mode_t modo) {
    // chmod runs after the write, so the mode is exact whatever the umask; a failed write skips it
    // and returns false.
    return Escribir(ruta, bytes) && ::chmod(QFile::encodeName(ruta).constData(), modo) == 0;
}

} // namespace

class TestEscrituraAtomica : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString Ruta(const QString& nombre) const { return dir_.filePath(nombre); }
    // Lists every entry, hidden ones included, sorted by name. Comparing the list before and after
    // a write reveals any leftover temporary file.
    QStringList Contenido() const {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

private Q_SLOTS:
    // init runs before each test function and each data row, so every case starts from an empty,
    // freshly recreated folder.
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
    }

    // Destinos que no sirven: mensaje claro, nada escrito, nada tocado y
    // ningún temporal olvidado.
    void rechazados_data() {
        // caso selects the setup below. An empty or unmatched caso leaves the destination
        // untouched, so 'la entrada' aims the writer at the input file itself, and 'carpeta que no
        // existe' at a path whose folders were never created.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("destino"); // relativo a la carpeta, o absoluto
        QTest::addColumn<QString>("motivo");
        QTest::newRow("enlace a un fichero") << "enlace"
                                             << "enlace.XML"
                                             << "es un enlace simbólico";
        QTest::newRow("enlace roto") << "roto"
                                     << "roto.XML"
                                     << "es un enlace simbólico";
        QTest::newRow("carpeta") << "carpeta"
                                 << "salida"
                                 << "es una carpeta, no un fichero";
        // Both folder rows share the 'carpeta' setup; only the trailing slash changes the expected
        // reason.
        QTest::newRow("acaba en barra") << "carpeta"
                                        << "salida/"
                                        << "nombra una carpeta, no un fichero";
        // /dev/null is the only absolute destination, so it is used as given instead of being
        // placed in the folder.
        QTest::newRow("dispositivo") << ""
                                     << "/dev/null"
                                     << "es un dispositivo, no un fichero";
        QTest::newRow("tubería") << "fifo"
                                 << "tuberia"
                                 << "es una tubería con nombre (FIFO), no un fichero";
        // There are three ways to hit the input: the same path, a hard link to it under another
        // name, and an input list that names it through a symlink. None of these can be caught by
        // comparing path strings alone.
        QTest::newRow("la entrada") << "entrada"
                                    << "f.ini"
                                    << "es el propio fichero de entrada y se perdería";
        QTest::newRow("la entrada con otro nombre") << "enlace duro"
                                                    << "f.XML"
                                                    << "es el fichero de entrada";
        QTest::newRow("la entrada por un enlace") << "entrada enlazada"
                                                  << "f.ini"
                                                  << "es el fichero de entrada";
        QTest::newRow("carpeta que no existe") << ""
                                               << "no/existe/f.XML"
                                               << "la carpeta";
    }
    void rechazados() {
        QFETCH(QString, caso);
        QFETCH(QString, destino);
        QFETCH(QString, motivo);
        const QString victima = Ruta(QStringLiteral("victima"));
        QVERIFY(Crear(victima, kVictima, 0600));
        const QString entrada = Ruta(QStringLiteral("f.ini"));
        QVERIFY(Crear(entrada, kVictima, 0644));
        QStringList entradas{entrada};
        const QString ruta = destino.startsWith(u'/') ? destino : Ruta(destino);
        // cleanPath drops the trailing slash of 'salida/'. These native bytes are used only by
        // mkfifo and link, which take raw paths.
        const QByteArray nativa = QFile::encodeName(QDir::cleanPath(ruta));
        if (caso == QLatin1String("enlace")) {
            QVERIFY(QFile::link(victima, ruta));
        } else if (caso == QLatin1String("roto")) {
            QVERIFY(QFile::link(Ruta(QStringLiteral("nada")), ruta));
        } else if (caso == QLatin1String("carpeta")) {
            QVERIFY(QDir().mkpath(Ruta(QStringLiteral("salida"))));
        } else if (caso == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(nativa.constData(), 0644), 0);
        } else if (caso == QLatin1String("enlace duro")) {
            QCOMPARE(::link(QFile::encodeName(entrada).constData(), nativa.constData()), 0);
        } else if (caso == QLatin1String("entrada enlazada")) {
            // The input list names only the symlink apodo.ini, while the destination is its target
            // f.ini.
            entradas = {Ruta(QStringLiteral("apodo.ini"))};
            QVERIFY(QFile::link(entrada, entradas[0]));
        }
        // The listing is taken after all setup, so any entry created by the failed write makes the
        // later comparison fail.
        const QStringList antes = Contenido();

        const QString mensaje = Guardar(ruta, entradas);
        // Every refusal uses the same prefix, with the path in native separators; motivo is then
        // matched as a substring.
        QVERIFY2(mensaje.startsWith(QStringLiteral("No se pudo escribir el fichero ") +
                                    QDir::toNativeSeparators(ruta) + QStringLiteral(": ")),
                 qPrintable(mensaje));
        QVERIFY2(mensaje.contains(motivo), qPrintable(mensaje));
        // ProblemaDestino, called with the same arguments, must also report the problem.
        QCOMPARE(ProblemaDestino(ruta, entradas).isEmpty(), false);
        QCOMPARE(Contenido(), antes);
        // The victim's content and 0600 mode, and the input's content, must survive; this shows no
        // link was followed and no target was overwritten.
        QCOMPARE(Bytes(victima), kVictima);
        QCOMPARE(Modo(victima), mode_t(0600));
        QCOMPARE(Bytes(entrada), kVictima);
        // The links stay links, and the broken link's target 'nada' is never created.
        if (caso == QLatin1String("enlace") || caso == QLatin1String("roto"))
            QVERIFY(QFileInfo(ruta).isSymLink());
        QVERIFY(!QFile::exists(Ruta(QStringLiteral("nada"))));
    }

    // Un fichero reemplazado conserva sus permisos (menos setuid y setgid:
    // el contenido es otro) y su dueño; uno nuevo nace con la umask.
    void permisosYDueno_data() {
        QTest::addColumn<int>("modo"); // -1: no existe
        QTest::addColumn<bool>("deOtro");
        QTest::addColumn<int>("esperado");
        // A new file written under umask 027 gets 0640, an existing file keeps its bits, and 04755
        // loses setuid to become 0755.
        QTest::newRow("nuevo, umask 027") << -1 << false << 0640;
        QTest::newRow("0640") << 0640 << false << 0640;
        QTest::newRow("0600") << 0600 << false << 0600;
        QTest::newRow("setuid") << 04755 << false << 0755;
        QTest::newRow("0444") << 0444 << false << 0444;
        QTest::newRow("de otro usuario") << 0640 << true << 0640;
    }
    void permisosYDueno() {
        QFETCH(int, modo);
        QFETCH(bool, deOtro);
        QFETCH(int, esperado);
        const QString ruta = Ruta(QStringLiteral("f.XML"));
        const bool root = ::geteuid() == 0;
        if (deOtro && !root)
            QSKIP("dar un fichero a otro usuario pide ser root");
        if (modo >= 0) {
            QVERIFY(Crear(ruta, kVictima, mode_t(modo)));
            if (deOtro)
                QCOMPARE(::chown(QFile::encodeName(ruta).constData(), 65534, 65534), 0);
        }
        // umask is process-wide, so it is restored right after the write, before any check can
        // return early.
        const mode_t umaskAntes = ::umask(027);
        const QString mensaje = Guardar(ruta);
        ::umask(umaskAntes);

        // Sin permiso de escritura, solo root lo reemplaza (como escribiría
        // en él); los demás reciben el motivo.
        if (modo == 0444 && !root) {
            QVERIFY2(mensaje.contains(QStringLiteral("no tiene permiso de escritura")),
                     qPrintable(mensaje));
            QCOMPARE(Bytes(ruta), kVictima);
            return;
        }
        // Every other case, 0444 as root included, must succeed with the new content, the expected
        // mode and the original owner, and leave only f.XML in the folder.
        QVERIFY2(mensaje.isEmpty(), qPrintable(mensaje));
        QCOMPARE(Bytes(ruta), kNuevo);
        QCOMPARE(Modo(ruta), mode_t(esperado));
        const struct stat st = Datos(ruta);
        QCOMPARE(st.st_uid, deOtro ? uid_t(65534) : ::geteuid());
        if (deOtro)
            QCOMPARE(st.st_gid, gid_t(65534));
        QCOMPARE(Contenido(), QStringList{"f.XML"});
    }

    // Uno que no es root no puede devolver a su dueño un fichero de otro:
    // no lo reemplaza.
    void ficheroDeOtroSinSerRoot() {
        if (::geteuid() != 0)
            QSKIP("preparar un fichero de otro usuario pide ser root");
        const QString ruta = Ruta(QStringLiteral("f.XML"));
        // The file is world-writable and the folder is opened to 0777, so ownership by uid 0 is
        // the only obstacle for the unprivileged child.
        QVERIFY(Crear(ruta, kVictima, 0666));
        QCOMPARE(::chown(QFile::encodeName(ruta).constData(), 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir_.path()).constData(), 0777), 0);
        // Un hijo que deja de ser root antes de escribir.
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            // setgid comes first, because once setuid drops root the group could no longer be
            // changed. Exit status 3 marks a failed drop.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            // The child reports only through its exit status: 0 if the refusal names the other
            // owner, 1 otherwise. _exit skips the exit handlers and buffered output inherited from
            // the parent.
            const QString mensaje = Guardar(ruta);
            ::_exit(mensaje.contains(QStringLiteral("es de otro usuario")) ? 0 : 1);
        }
        int estado = 0;
        // The parent collects that status, then checks that the file kept its content and its root
        // ownership.
        QCOMPARE(::waitpid(hijo, &estado, 0), hijo);
        QVERIFY(WIFEXITED(estado));
        QCOMPARE(WEXITSTATUS(estado), 0);
        QCOMPARE(Bytes(ruta), kVictima);
        QCOMPARE(Datos(ruta).st_uid, uid_t(0));
    }

    // Un enlace que aparece entre abrir y terminar tampoco se sigue: se mira
    // otra vez al terminar, y rename no lo seguiría.
    void enlaceQueApareceDespues() {
        const QString ruta = Ruta(QStringLiteral("f.XML"));
        const QString victima = Ruta(QStringLiteral("victima"));
        QVERIFY(Crear(victima, kVictima, 0600));
        QVERIFY(Crear(ruta, "anterior", 0644));
        const QString mensaje = Mensaje([&] {
            EscrituraAtomica f(ruta);
            f.Escribir(kNuevo);
            // The target is replaced by a symlink to the victim between Escribir and Terminar.
            QVERIFY(QFile::remove(ruta));
            QVERIFY(QFile::link(victima, ruta));
            f.Terminar();
        });
        QVERIFY2(mensaje.contains(QStringLiteral("es un enlace simbólico")), qPrintable(mensaje));
        QCOMPARE(Bytes(victima), kVictima);
        QVERIFY(QFileInfo(ruta).isSymLink());
        // Only the link and the victim remain, so the temporary file was removed after the
        // refusal.
        QCOMPARE(Contenido(), (QStringList{"f.XML", "victima"}));
    }

    // Sin Terminar (un error a medias del que escribe) no queda nada.
    void sinTerminarNoQuedaNada() {
        const QString ruta = Ruta(QStringLiteral("f.XML"));
        QVERIFY(Crear(ruta, "anterior", 0644));
        {
            EscrituraAtomica f(ruta);
            // f is destroyed at the closing brace without Terminar having been called.
            f.Escribir(kNuevo);
        }
        // The old content is intact and no temporary file remains.
        QCOMPARE(Bytes(ruta), QByteArray("anterior"));
        QCOMPARE(Contenido(), QStringList{"f.XML"});
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication before running the slots.
QTEST_GUILESS_MAIN(TestEscrituraAtomica)
#include "TestEscrituraAtomica.moc"
