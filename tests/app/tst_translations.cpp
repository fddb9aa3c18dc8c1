/*
 * Checks that the program's French texts have their English in the built en.qm, and that Qt's own
 * texts follow the chosen language. The texts come from three places: en.ts, a fresh lupdate
 * extraction, and a scan of the C++ sources that works out the context each text is asked with at
 * run time. initTestCase() loads en.qm and scans the sources once, and the later tests read those
 * results. The scan has tests of its own on small pieces of code, because a call it failed to
 * notice would go unchecked. The source folder comes from the KV_SOURCE_DIR environment variable,
 * and the build's folders from compile-time macros.
 */
#include "app/kvmain.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace
{

// One text as the code asks for it at run time.
struct TranslateCall {
    int line = 0;
    // Context and text are kept as UTF-8 bytes, the form in which QTranslator::translate() takes
    // them.
    QByteArray context;
    QByteArray text;
};

struct SourceScan {
    QList<TranslateCall> calls;
    QStringList problems; // translate calls whose context or texts the scan cannot tell
};

// The code with its comments blanked (line breaks kept), and with the insides
// of string and character literals blanked too when asked.
QString withoutComments(const QString& src, bool blankLiterals = false)
{
    // Each blanked character becomes one space, so the result is as long as the source.
    // scanSource() depends on this: it compares offsets found in two differently blanked copies
    // and counts lines in one of them.
    QString out = src;
    enum { Code, Line, Block, String, Char } state = Code;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                state = Line;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = Block;
                out[i] = QLatin1Char(' ');
                out[++i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('"')) {
                state = String;
            } else if (c == QLatin1Char('\'')) {
                state = Char;
            }
            break;
        case Line:
            // The line break ends the comment and stays in place, which keeps the line numbers
            // right.
            if (c == QLatin1Char('\n'))
                state = Code;
            else
                out[i] = QLatin1Char(' ');
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = QLatin1Char(' ');
                out[++i] = QLatin1Char(' ');
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        case String:
        case Char:
            // The closing quote must be of the kind that opened the literal, so an apostrophe
            // inside a string does not end it. The quotes themselves stay even when the insides
            // are blanked.
            if (c == (state == String ? QLatin1Char('"') : QLatin1Char('\''))) {
                state = Code;
                break;
            }
            if (blankLiterals)
                out[i] = QLatin1Char(' ');
            // A backslash takes the next character with it, so the middle quote of "a\"b" does not
            // end the string. Both characters are blanked when asked, otherwise both are kept and
            // merely stepped over.
            if (c == QLatin1Char('\\') && blankLiterals && i + 1 < out.size())
                out[++i] = QLatin1Char(' ');
            else if (c == QLatin1Char('\\'))
                ++i;
            break;
        }
    }
    return out;
}

// The bytes of adjacent C string literals ("a" "b"), as the compiler joins them.
QByteArray literalBytes(const QString& literals)
{
    // Matches one literal at a time and captures what is between its quotes. The spaces and line
    // breaks between two literals match nothing and so drop out, which joins "a" "b" into ab.
    static const QRegularExpression one(QString::fromLatin1(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QByteArray out;
    auto it = one.globalMatch(literals);
    while (it.hasNext()) {
        const QString body = it.next().captured(1);
        for (int i = 0; i < body.size(); ++i) {
            if (body.at(i) != QLatin1Char('\\')) {
                out += QString(body.at(i)).toUtf8();
                continue;
            }
            // The pattern lets a backslash through only together with a following character, so
            // this step stays inside the body.
            const QChar e = body.at(++i);
            switch (e.unicode()) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Reads up to two hexadecimal digits as one byte, so \xc3\xa9 gives the two UTF-8
            // bytes of é.
            case 'x': {
                int n = 0;
                while (n < 2 && i + 1 < body.size() && QString(QStringLiteral("0123456789abcdefABCDEF")).contains(body.at(i + 1)))
                    ++i, ++n;
                // After the loop i stands on the last digit read. For the body \xc3, i goes from 1
                // to 3 with n at 2, and mid(2, 2) is "c3", the byte 195.
                out += char(body.mid(i - n + 1, n).toInt(nullptr, 16));
                break;
            }
            default: out += QString(e).toUtf8(); break; // \" \\ \'
            }
        }
    }
    return out;
}

// One string literal, escapes included, without a capture group, so it can be placed in a larger
// pattern without shifting that pattern's group numbers.
const QString Literal = QString::fromLatin1(R"re("(?:[^"\\\n]|\\.)*")re");
// A run of adjacent literals, captured whole as one group. A pattern that embeds it must count
// that group: in the direct-call pattern the context is group 1 and this one is group 2.
const QString Literals = QStringLiteral("((?:%1\\s*)+)").arg(Literal);

// Every text that reaches QCoreApplication::translate in one source file, with
// the context it is asked with: literal calls, tr-like wrappers (a function of
// a const char* that translates it with a fixed context) called with literals,
// and QT_TRANSLATE_NOOP texts handed to a translate call with a fixed context.
// A class's Q_DECLARE_TR_FUNCTIONS context must be the class's own name, which
// is where lupdate files its tr() texts.
SourceScan scanSource(const QString& source)
{
    // The passes go from the wrappers to the direct calls, then to the marked texts, and each
    // notes the translate calls it understood. A last sweep reports the calls that none of them
    // noted, so an unknown form shows up as a problem and is not silently passed over.
    SourceScan scan;
    const QString code = withoutComments(source);
    auto lineAt = [&code](int offset) { return code.leftRef(offset).count(QLatin1Char('\n')) + 1; };
    QSet<int> classified; // offsets of the translate calls understood

    // The groups are the function's name, its parameter, the translate call and the context. The
    // \2 demands that the parameter itself is what gets translated.
    const QRegularExpression wrapper(QString::fromLatin1(R"re((\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)\s*\)\s*\{\s*return\s+(QCoreApplication::translate)\(\s*(%1)\s*,\s*\2\s*\)\s*;\s*\})re")
                                         .arg(Literal));
    auto wrappers = wrapper.globalMatch(code);
    while (wrappers.hasNext()) {
        const QRegularExpressionMatch w = wrappers.next();
        // The offset of the inner translate call is noted, not that of the function, because the
        // later passes look calls up by where "QCoreApplication::translate" begins.
        classified.insert(w.capturedStart(3));
        const QByteArray context = literalBytes(w.captured(4));
        // The look-behind rejects a name preceded by a letter, a colon, a dot or ">", so
        // QObject::tr(), x.tr() and p->tr() are not taken for the wrapper. The literal is
        // optional, so that a call given a variable still matches and can be reported.
        const QRegularExpression use(
            QString::fromLatin1(R"re((?<![\w:.>])%1\s*\(\s*(%2)?)re").arg(QRegularExpression::escape(w.captured(1)), Literals));
        auto uses = use.globalMatch(code);
        while (uses.hasNext()) {
            const QRegularExpressionMatch u = uses.next();
            if (u.capturedStart() == w.capturedStart())
                continue; // the wrapper's own definition
            if (u.captured(1).isEmpty())
                scan.problems << QStringLiteral("line %1: %2() called with a text that is not a literal")
                                     .arg(lineAt(u.capturedStart()))
                                     .arg(w.captured(1));
            else
                scan.calls << TranslateCall { lineAt(u.capturedStart()), context, literalBytes(u.captured(1)) };
        }
    }

    // The text must be followed by a comma or the closing bracket, so calls with further arguments
    // after the text are accepted too.
    const QRegularExpression direct(
        QString::fromLatin1(R"re(QCoreApplication::translate\(\s*(%1)\s*,\s*%2\s*[,)])re").arg(Literal, Literals));
    auto directs = direct.globalMatch(code);
    while (directs.hasNext()) {
        const QRegularExpressionMatch d = directs.next();
        classified.insert(d.capturedStart());
        scan.calls << TranslateCall { lineAt(d.capturedStart()), literalBytes(d.captured(1)), literalBytes(d.captured(2)) };
    }

    QList<QByteArray> marked;
    // The context written in the macro is matched but not captured. What counts is the context of
    // the call that translates the text: a text marked for "fiche" and asked with "wrong" is
    // recorded under "wrong".
    const QRegularExpression noop(QString::fromLatin1(R"re(QT_TRANSLATE_NOOP\(\s*%1\s*,\s*%2\s*\))re").arg(Literal, Literals));
    auto noops = noop.globalMatch(code);
    while (noops.hasNext())
        marked << literalBytes(noops.next().captured(1));
    const QRegularExpression fixed(QString::fromLatin1(R"re(QCoreApplication::translate\(\s*(%1)\s*,\s*\w+\s*\))re").arg(Literal));
    auto fixeds = fixed.globalMatch(code);
    while (fixeds.hasNext()) {
        const QRegularExpressionMatch f = fixeds.next();
        // A wrapper's inner call has this same shape, a fixed context and a variable. It was noted
        // in the first pass and must not be paired with the marked texts as well.
        if (classified.contains(f.capturedStart()))
            continue;
        classified.insert(f.capturedStart());
        if (marked.isEmpty())
            scan.problems << QStringLiteral("line %1: no QT_TRANSLATE_NOOP text reaches this translate call")
                                 .arg(lineAt(f.capturedStart()));
        // The scan does not follow variables, so it assumes that each marked text of the file can
        // reach each such call and records every pairing.
        for (const QByteArray& text : qAsConst(marked))
            scan.calls << TranslateCall { lineAt(f.capturedStart()), literalBytes(f.captured(1)), text };
    }

    // With the insides of literals blanked as well, a call that is merely quoted in a string is
    // not counted. The offsets still agree with those noted from the other copy.
    const QString bare = withoutComments(source, true);
    int at = -1;
    while ((at = bare.indexOf(QLatin1String("QCoreApplication::translate("), at + 1)) >= 0) {
        if (!classified.contains(at))
            scan.problems << QStringLiteral("line %1: translate call whose context or text the check cannot tell")
                                 .arg(lineAt(at));
    }

    const QRegularExpression declared(QString::fromLatin1(R"re(Q_DECLARE_TR_FUNCTIONS\(\s*([\w:]+)\s*\))re"));
    const QRegularExpression classHead(QString::fromLatin1(R"re(\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{)re"));
    auto decls = declared.globalMatch(code);
    while (decls.hasNext()) {
        const QRegularExpressionMatch d = decls.next();
        QString owner;
        // The last class or struct head before the macro is taken as its owner. Only the part
        // after the final "::" of the declared context is compared with it, so Outer::Inner fits a
        // class named Inner.
        auto heads = classHead.globalMatch(code.left(d.capturedStart()));
        while (heads.hasNext())
            owner = heads.next().captured(1);
        if (owner != d.captured(1).section(QStringLiteral("::"), -1))
            scan.problems << QStringLiteral("line %1: class %2 translates with the context %3")
                                 .arg(lineAt(d.capturedStart()))
                                 .arg(owner, d.captured(1));
    }
    return scan;
}

QString sourceDir()
{
    return qEnvironmentVariable("KV_SOURCE_DIR");
}

// The program's sources, relative to the source folder: every .cpp and .h
// outside the tests, tools, benchmarks and build folders.
QStringList programSources()
{
    QStringList files;
    const QDir root(sourceDir());
    QDirIterator it(root.path(), { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = root.relativeFilePath(it.next());
        const QString top = rel.section(QLatin1Char('/'), 0, 0);
        // A path without a slash is a file lying directly in the source folder, and is left out
        // along with the excluded and hidden folders.
        if (!rel.contains(QLatin1Char('/')) || top.startsWith(QLatin1String("build")) || top.startsWith(QLatin1Char('.'))
            || top == QLatin1String("tests") || top == QLatin1String("tools") || top == QLatin1String("bench"))
            continue;
        files << rel;
    }
    // The directory iterator promises no order. Sorting gives lupdate the same input order on each
    // run.
    files.sort();
    return files;
}

// One message of a .ts file. The comment is the text's disambiguation, which has to be given to
// the translator along with the context and the source.
struct TsEntry {
    QByteArray context;
    QByteArray source;
    QByteArray comment;
    QString translation;
};

// Reads the messages of a .ts file in one forward pass. The error is written only on failure, so
// the caller must pass in an empty string; after an XML error the entries read so far are still
// returned.
QList<TsEntry> readTs(const QString& path, QString* error)
{
    QList<TsEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return entries;
    }
    QXmlStreamReader xml(&file);
    // The name element comes ahead of its context's messages, so the last name read applies to
    // each message until the next one.
    QByteArray context;
    TsEntry entry;
    bool skip = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("name"))
                context = xml.readElementText().toUtf8();
            else if (name == QLatin1String("message"))
                entry = TsEntry { context, {}, {}, {} };
            else if (name == QLatin1String("source"))
                entry.source = xml.readElementText().toUtf8();
            else if (name == QLatin1String("comment"))
                entry.comment = xml.readElementText().toUtf8();
            else if (name == QLatin1String("translation")) {
                const QStringRef type = xml.attributes().value(QStringLiteral("type"));
                // Messages that lupdate keeps for texts no longer in the code are marked this way,
                // and are dropped when their message element ends.
                skip = type == QLatin1String("obsolete") || type == QLatin1String("vanished");
                entry.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message") && !skip) {
            entries << entry;
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private:
    // Asked directly and not installed in the application, so its answers do not depend on which
    // translators are active.
    QTranslator m_english;
    QMap<QString, SourceScan> m_scans; // by source file
    QString m_startDir;

    // Writes the calls as context|text, one per line, so that a whole scan can be compared with
    // one expected string.
    static QString calls(const QList<TranslateCall>& calls)
    {
        QStringList out;
        for (const TranslateCall& c : calls)
            out << QString::fromUtf8(c.context + '|' + c.text);
        return out.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_english.load(QStringLiteral(KV_LANG_DIR "/en.qm")), KV_LANG_DIR "/en.qm");
        QVERIFY(!sourceDir().isEmpty());
        const QStringList files = programSources();
        // One known source file must be in the list, so a wrong source folder fails here and does
        // not leave the later tests with nothing to check.
        QVERIFY(files.contains(QStringLiteral("editor/fichesend.cpp")));
        for (const QString& rel : files) {
            QFile f(sourceDir() + QLatin1Char('/') + rel);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const SourceScan scan = scanSource(QString::fromUtf8(f.readAll()));
            if (!scan.calls.isEmpty() || !scan.problems.isEmpty())
                m_scans.insert(rel, scan);
        }
        m_startDir = QDir::currentPath();
    }

    void cleanup()
    {
        // qtDialogsFollowTheLanguage() changes the working directory. Restoring it here covers the
        // case where a failed check left that test early.
        QDir::setCurrent(m_startDir);
    }

    // The scan sees which context a text is asked with at run time, whatever
    // lupdate makes of it.
    void scanFindsRuntimeContexts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("problems");
        // Only the bare tr() is expected: the two other calls go through an object or a class and
        // do not use the wrapper's context.
        QTest::newRow("tr wrapper in a namespace")
            << "namespace FicheShow {\nnamespace {\nQString tr(const char* text)\n{\n"
               "    return QCoreApplication::translate(\"fiche\", text);\n}\n}\n"
               "QString a() { return tr(\"TERMINER\") + QObject::tr(\"Autre\") + x.tr(\"Autre\"); }\n}\n"
            << "fiche|TERMINER" << 0;
        // The doubled backslashes put the escapes themselves in the scanned code, so this row also
        // covers their decoding. The calls in the comments and in the string must leave neither a
        // call nor a problem.
        QTest::newRow("literal calls, joined literals, comments")
            << "// QCoreApplication::translate(\"Commentaire\", \"pas du code\")\n"
               "auto t = QCoreApplication::translate(\"FicheSend\",\n    \"Merci de \" \"les compl\\xc3\\xa9ter\");\n"
               "/* QCoreApplication::translate(x, y) */ auto s = \"QCoreApplication::translate(\";\n"
            << QString::fromUtf8("FicheSend|Merci de les compléter") << 0;
        QTest::newRow("marked texts")
            << "const char* t = QT_TRANSLATE_NOOP(\"fiche\", \"Veuillez\");\n"
               "return QCoreApplication::translate(\"wrong\", t);\n"
            << "wrong|Veuillez" << 0;
        QTest::newRow("context not a literal")
            << "return QCoreApplication::translate(context, \"Texte\");\n" << QString() << 1;
        // The translate call inside the wrapper is understood, so the single problem expected is
        // tr(v), whose text cannot be read from the code.
        QTest::newRow("wrapper given a variable")
            << "QString tr(const char* text) { return QCoreApplication::translate(\"Ctx\", text); }\n"
               "QString b(const char* v) { return tr(v); }\n"
            << QString() << 1;
        QTest::newRow("tr functions under another name")
            << "class MailMessage\n{\n    Q_DECLARE_TR_FUNCTIONS(Mail)\n};\n" << QString() << 1;
        QTest::newRow("tr functions of the class")
            << "class MailMessage : public Base\n{\n    Q_DECLARE_TR_FUNCTIONS(MailMessage)\n};\n" << QString() << 0;
    }

    void scanFindsRuntimeContexts()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QFETCH(int, problems);
        const SourceScan scan = scanSource(source);
        QCOMPARE(calls(scan.calls), expected);
        QCOMPARE(scan.problems.size(), problems);
    }

    // The built en.qm answers every text of en.ts, under its context, in English.
    void everyTextOfEnTsIsInEnQm()
    {
        QString error;
        const QList<TsEntry> entries = readTs(sourceDir() + QStringLiteral("/lang/en.ts"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!entries.isEmpty());
        QStringList wrong;
        for (const TsEntry& e : entries) {
            const QString got = m_english.translate(
                e.context.constData(), e.source.constData(), e.comment.isEmpty() ? nullptr : e.comment.constData());
            // An entry without English counts as wrong by itself. Comparing alone would let it
            // through, since a text en.qm does not know also comes back empty.
            if (e.translation.isEmpty() || got != e.translation)
                wrong << QString::fromUtf8(e.context + " / " + e.source) + QStringLiteral(" -> \"%1\"").arg(got);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // Every text that Qt's own extractor finds in the program's sources and
    // forms (each class's tr() under the class's name) has its English in
    // en.qm: a new text left French in the English program fails here.
    void everyExtractedTextHasItsEnglish()
    {
        const QString lupdate = QStandardPaths::findExecutable(QStringLiteral("lupdate"));
        QVERIFY2(!lupdate.isEmpty(), "lupdate (Qt's linguist tools) is not installed");
        // These paths are relative to the source folder, which is why lupdate is started with that
        // folder as its working directory.
        QStringList inputs = programSources();
        const QDir root(sourceDir());
        QDirIterator forms(root.path(), { QStringLiteral("*.ui") }, QDir::Files, QDirIterator::Subdirectories);
        while (forms.hasNext()) {
            const QString rel = root.relativeFilePath(forms.next());
            const QString top = rel.section(QLatin1Char('/'), 0, 0);
            if (rel.contains(QLatin1Char('/')) && !top.startsWith(QLatin1String("build")) && top != QLatin1String("tests"))
                inputs << rel;
        }
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString extracted = out.filePath(QStringLiteral("extracted.ts"));
        QProcess run;
        run.setWorkingDirectory(root.path());
        // The texts go to a new file in a temporary folder, so en.ts is not touched and the list
        // holds only what the sources contain now.
        run.start(lupdate,
            QStringList { QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none") } + inputs
                + QStringList { QStringLiteral("-ts"), extracted });
        QVERIFY2(run.waitForFinished(120000), qPrintable(run.errorString()));
        QCOMPARE(run.exitCode(), 0);
        QString error;
        const QList<TsEntry> entries = readTs(extracted, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // An extraction that finds next to nothing would pass the loop below without proving
        // anything, so a minimum is demanded.
        QVERIFY(entries.size() > 100);
        QStringList missing;
        for (const TsEntry& e : entries)
            if (m_english
                    .translate(e.context.constData(), e.source.constData(),
                        e.comment.isEmpty() ? nullptr : e.comment.constData())
                    .isEmpty())
                missing << QString::fromUtf8(e.context + " / " + e.source);
        QVERIFY2(missing.isEmpty(),
            qPrintable(QStringLiteral("%1 texts stay French in English:\n").arg(missing.size())
                + missing.join(QLatin1Char('\n'))));
    }

    // Each text, asked with the context the code uses at run time, has its
    // English in en.qm.
    void runtimeContextFindsTheEnglish_data()
    {
        QTest::addColumn<QString>("file");
        // There is one row per source file with calls or problems. The map is already filled, as
        // Qt Test runs initTestCase() before asking for the data.
        for (auto it = m_scans.cbegin(); it != m_scans.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }

    void runtimeContextFindsTheEnglish()
    {
        QFETCH(QString, file);
        const SourceScan& scan = m_scans[file];
        // Starting from the scan's problems makes the test fail for a call whose context or text
        // could not be told, as well as for a missing translation.
        QStringList missing = scan.problems;
        QSet<QByteArray> texts;
        for (const TranslateCall& c : scan.calls) {
            if (m_english.translate(c.context.constData(), c.text.constData()).isEmpty()) {
                missing << QStringLiteral("line %1: \"%2\" asked with the context \"%3\"")
                               .arg(c.line)
                               .arg(QString::fromUtf8(c.text), QString::fromUtf8(c.context));
                // The set counts distinct texts: one text asked for at three places adds three
                // lines to the report but only one text to its total.
                texts.insert(c.context + '|' + c.text);
            }
        }
        QVERIFY2(missing.isEmpty(),
            qPrintable(QStringLiteral("%1 calls (%2 texts) stay French in English:\n").arg(missing.size()).arg(texts.size())
                + missing.join(QLatin1Char('\n'))));
    }

    // Qt's own texts (standard buttons, file dialogs) follow the language, from
    // the "translations" folder the build fills beside the program, else from
    // Qt's installed translations.
    void qtDialogsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("emptyFolder");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("lookIn");
        QTest::newRow("French, from the build's folder") << "fr_FR" << false << "Annuler" << QString::fromUtf8("Voir dans :");
        QTest::newRow("French Canada") << "fr_CA" << false << "Annuler" << QString::fromUtf8("Voir dans :");
        QTest::newRow("French, empty folder: Qt's own") << "fr_FR" << true << "Annuler" << QString::fromUtf8("Voir dans :");
        // A language other than French gets Qt's built-in English texts.
        QTest::newRow("German: English") << "de_DE" << false << "Cancel"
                                         << "Look in:";
    }

    void qtDialogsFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(bool, emptyFolder);
        QFETCH(QString, cancel);
        QFETCH(QString, lookIn);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        // The folder exists but holds no files, so the fallback to Qt's installed translations has
        // to depend on what can be loaded and not on the folder being there.
        QVERIFY(QDir(empty.path()).mkdir(QStringLiteral("translations")));
        // Started as run.sh starts it: in the build folder.
        QVERIFY(QDir::setCurrent(emptyFolder ? empty.path() : QStringLiteral(KV_BUILD_DIR)));

        QTranslator appTranslator;
        QTranslator qtTranslator;
        // The "./translations" path is relative, so the working directory set above decides which
        // folder is tried first.
        installTranslators(*QCoreApplication::instance(),
            chooseTranslations(locale, QStringLiteral(KV_BUILD_DIR "/lang"), QStringLiteral("./translations")),
            appTranslator, qtTranslator);
        // The box is created after the translators are installed, because a standard button takes
        // its text when it is made.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const QString shown = box.button(QDialogButtonBox::Cancel)->text();
        const QString look = QCoreApplication::translate("QFileDialog", "Look in:");
        const QString loadedFrom = QFileInfo(qtTranslator.filePath()).absolutePath();
        // Everything to be checked is read before this point. The translators come out ahead of
        // the comparisons, since a failing QCOMPARE leaves the function at once.
        QCoreApplication::removeTranslator(&appTranslator);
        QCoreApplication::removeTranslator(&qtTranslator);
        QCOMPARE(shown, cancel);
        QCOMPARE(look, lookIn);
        // The folder the Qt texts were loaded from is checked for the French rows only. It tells
        // the build's folder from Qt's own, which the texts alone cannot do as both give the same
        // French.
        if (locale.startsWith(QLatin1String("fr")))
            QCOMPARE(loadedFrom,
                emptyFolder ? QFileInfo(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).absoluteFilePath()
                            : QFileInfo(QStringLiteral(KV_BUILD_DIR "/translations")).absoluteFilePath());
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
