// Every text from outside the program reaches the log through logExcerpt.
// This reads the program's sources (all of them but the tests and benches)
// and finds each statement of the debug stream (qDebug, qInfo, qWarning,
// qCritical, qFatal) that passes a value known to carry outside text without
// an excerpt around it: a database error, an error string, bytes read from a
// device, a process or a reply, a reply's attributes and headers, bytes
// decoded as text, a row's or a setting's value as text, a folder's listing,
// a record's name; or a variable of the same file given one of those.
#include "tests/core/codeonly.h"
#include "tests/core/programsources.h"

#include <QRegularExpression>
#include <QtTest>

namespace
{

// The end of the parenthesised group that opens at open (the position after
// its ')'), or -1.
int groupEnd(const QString& code, int open)
{
    // Bracket kinds share one depth and are not matched against each other. The count only works
    // if open is the position of an opening bracket. In "f(a[1])" with open 1, the depth goes 1,
    // 2, 1, 0 and the result is 7, just past the last ')'.
    int depth = 0;
    for (int i = open; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            if (--depth == 0)
                return i + 1;
    }
    // The group never closes in this text. Both callers then take it to run to the end of the
    // text.
    return -1;
}

// The statement that begins at from: up to its ';' outside any brackets.
QString statementAt(const QString& code, int from)
{
    int depth = 0;
    for (int i = from; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        else if (c == QLatin1Char(';') && depth <= 0)
            return code.mid(from, i - from);
        // A closing bracket that was not opened since from belongs to whatever encloses the
        // statement, so the text ends just before it. carriers relies on this: started just after
        // the '(' of "tables.append(", the result is the argument alone, without the ");".
        if (depth < 0)
            return code.mid(from, i - from);
    }
    // Neither a ';' nor an enclosing bracket follows, so the rest of the text counts as the
    // statement.
    return code.mid(from);
}

// statement with every logExcerpt(...) taken out.
QString withoutExcerpts(QString statement)
{
    static const QRegularExpression excerpt(QStringLiteral("\\blogExcerpt\\s*\\("));
    // Each replacement shifts the later offsets, so the search starts again from the beginning.
    // The word put in does not match the pattern, so each round leaves one excerpt fewer and the
    // loop ends. For example "<< logExcerpt(f.errorString(), 80) << n" becomes "<< excerpt << n",
    // and n is still examined.
    for (QRegularExpressionMatch m = excerpt.match(statement); m.hasMatch(); m = excerpt.match(statement)) {
        // The match ends just after the '(', so one position back is the bracket that groupEnd
        // needs. An unclosed call is cut to the end of the statement.
        const int end = groupEnd(statement, m.capturedEnd() - 1);
        statement.replace(
            m.capturedStart(), (end < 0 ? statement.size() : end) - m.capturedStart(), QStringLiteral("excerpt"));
    }
    return statement;
}

// What follows a value that makes it a number or a state, no text.
bool followedByNumber(const QString& code, int at)
{
    // The pattern is anchored, so only a call made directly on the value counts:
    // "errorString().size()" is a number, while "errorString().trimmed().size()" is still taken as
    // text.
    static const QRegularExpression number(QStringLiteral(
        "^\\s*(?:\\.|->)\\s*(?:size|count|length|isEmpty|isNull|isValid|type|toInt|toUInt|toLong|toLongLong|"
        "toULongLong|toDouble|toFloat|toBool|toDate|toDateTime)\\s*\\("));
    // The name and its '(' must fit in the 80 characters after the value, spaces and line breaks
    // included. At the end of the text there is nothing to match, and the answer is false.
    return number.match(code.mid(at, 80)).hasMatch();
}

// One kind of outside text. The label is what a finding reports and what the rows of
// statements_data expect word for word, so a changed label needs its rows changed too.
struct Source {
    const char* what;
    // Where the match ends matters: if its last character is '(', outsideValues moves on to the
    // matching ')' before it looks at what follows. Any other pattern must end where the value
    // itself ends.
    QRegularExpression pattern;
};

const QVector<Source>& sources()
{
    // Built once and reused for each text examined. Several patterns are narrowed on purpose:
    // decoding counts only when the argument is not a string literal, value(...) only when
    // toString or toByteArray follows, and the record names only as members that are not called.
    // The arguments of value(...) may hold two further levels of parentheses, as in
    // value(QStringLiteral("nom")), which needs one.
    static const QVector<Source> list {
        { "a database error", QRegularExpression(QStringLiteral("(?:\\.|->)\\s*lastError\\s*\\(")) },
        { "a database error's text",
            QRegularExpression(QStringLiteral("\\b(?:databaseText|driverText|nativeErrorCode)\\s*\\(")) },
        { "an error string", QRegularExpression(QStringLiteral("\\berrorString\\s*\\(")) },
        { "bytes read",
            QRegularExpression(QStringLiteral("(?:\\.|->)\\s*(?:readAll|readLine|readAllStandardOutput|"
                                              "readAllStandardError|peek|read|readDatagram|receiveDatagram)\\s*\\(")) },
        { "a reply's attribute or header",
            QRegularExpression(
                QStringLiteral("(?:\\.|->)\\s*(?:attribute|rawHeader|header|rawHeaderPairs|rawHeaderList)\\s*\\(")) },
        { "bytes decoded as text",
            QRegularExpression(
                QStringLiteral("\\bQString\\s*::\\s*(?:fromUtf8|fromLocal8Bit|fromLatin1)\\s*\\((?!\\s*\")")) },
        { "a row's or a setting's value as text",
            QRegularExpression(QStringLiteral("(?:\\.|->)\\s*value\\s*\\((?:[^()]|\\((?:[^()]|\\([^()]*\\))*\\))*\\)"
                                              "\\s*\\.\\s*(?:toString|toByteArray)\\s*\\(")) },
        { "a field of a received document", QRegularExpression(QStringLiteral("\\]\\s*\\.\\s*toString\\s*\\(")) },
        { "a folder's listing",
            QRegularExpression(QStringLiteral("(?:\\.|->)\\s*(?:entryList|entryInfoList)\\s*\\(")) },
        // Every entry of the phone library is named by a phone.
        { "a path in the phone library", QRegularExpression(QStringLiteral("\\bMobileDataDir\\s*\\(\\s*\\)\\s*\\+")) },
        { "a record's name",
            QRegularExpression(
                QStringLiteral("(?:\\.|->)\\s*(?:nom|prenom|login|nomSociete|nom_societe\\d?)\\b(?!\\s*\\()")) },
    };
    return list;
}

// The outside values that code passes as they are: what each one is, and
// where (offsets in code).
QVector<QPair<int, QString>> outsideValues(const QString& code)
{
    // Findings come grouped by pattern, not by position, and one expression can give several:
    // QString::fromLocal8Bit(client.readAllStandardError()) is both bytes read and bytes decoded
    // as text.
    QVector<QPair<int, QString>> found;
    for (const Source& source : sources()) {
        QRegularExpressionMatchIterator it = source.pattern.globalMatch(code);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            int end = m.capturedEnd();
            // Steps over the arguments to reach what is called on the result. In
            // "socket->readAll().size()" the match ends after "readAll(", groupEnd moves past the
            // ')', and ".size(" then shows that only a number is passed.
            if (code.at(end - 1) == QLatin1Char('(')) {
                end = groupEnd(code, end - 1);
                if (end < 0)
                    end = code.size();
            }
            if (!followedByNumber(code, end))
                found.append({ m.capturedStart(), QLatin1String(source.what) });
        }
    }
    return found;
}

// Names of a file's text variables (declared as a text, bytes, an error or
// auto) that are given an outside value (file-wide: a name given one anywhere
// in the file counts everywhere in it), and those given the value of such a
// variable.
QSet<QString> carriers(const QString& code)
{
    // Only names declared with one of these types are followed through assignments. Without this
    // filter, anything with "<<" after it, such as an output stream, would count as a variable
    // given the text.
    static const QRegularExpression declaration(QStringLiteral(
        "\\b(?:QString|QByteArray|QStringList|QByteArrayList|QSqlError|QVariant|auto)\\s*[&*]?\\s+([A-Za-z_]\\w*)\\b"));
    QSet<QString> texts;
    for (QRegularExpressionMatchIterator d = declaration.globalMatch(code); d.hasNext();)
        texts.insert(d.next().captured(1));
    // Given by "=", "+=", "<<", append() or prepend(); or the variable of a
    // range-for over the value.
    static const QRegularExpression assignment(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*(?:\\+?=(?!=)|<<|\\.\\s*(?:append|prepend)\\s*\\()"));
    // The range is captured up to the last ')' before a ';' or '{', which keeps calls such as
    // QDir(folder).entryList() whole. The loop variable's type is part of this pattern, so its
    // name is not checked against texts.
    static const QRegularExpression rangeFor(
        QStringLiteral("\\bfor\\s*\\(\\s*(?:const\\s+)?(?:QString|QByteArray|QFileInfo|auto)\\s*&?\\s*([A-Za-z_]\\w*)"
                       "\\s*:([^;{]*)\\)"));
    // One giving of a value to a name. A name has as many entries as it has assignments, and a
    // single one that carries outside text is enough.
    struct Assigned {
        QString name;
        QString value;
    };
    QVector<Assigned> assigned;
    QRegularExpressionMatchIterator it = assignment.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A name after '.', "->" or "::" is a member of something else, not the variable of that
        // name, so "other.data = ..." says nothing about data.
        const QChar before = m.capturedStart() > 0 ? code.at(m.capturedStart() - 1) : QChar();
        if (before == QLatin1Char('.') || before == QLatin1Char('>') || before == QLatin1Char(':')
            || !texts.contains(m.captured(1)))
            continue;
        // Excerpts are taken out first, so a variable given only logExcerpt(...) does not become a
        // carrier and may be logged as it is.
        assigned.append({ m.captured(1), withoutExcerpts(statementAt(code, m.capturedEnd())) });
    }
    for (QRegularExpressionMatchIterator r = rangeFor.globalMatch(code); r.hasNext();) {
        const QRegularExpressionMatch m = r.next();
        assigned.append({ m.captured(1), withoutExcerpts(m.captured(2)) });
    }
    QSet<QString> names;
    // Repeats until a pass adds no name, because a variable may be given another one that is only
    // recognised later in the list. With "errors = client.readAllStandardError()" and "text =
    // errors.trimmed()", errors is added for the call and text for its use of errors. Names are
    // only ever added, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Assigned& a : qAsConst(assigned)) {
            if (names.contains(a.name))
                continue;
            bool carries = !outsideValues(a.value).isEmpty();
            // The name must stand alone: not part of a longer word, not a member or qualified
            // name, and not a function being called. Names come from an identifier pattern, so
            // they need no escaping here.
            for (auto n = names.cbegin(); !carries && n != names.cend(); ++n)
                carries = QRegularExpression(QStringLiteral("(?<![\\w.>:])%1\\b(?!\\s*\\()").arg(*n))
                              .match(a.value)
                              .hasMatch();
            if (carries) {
                names.insert(a.name);
                grew = true;
            }
        }
    }
    return names;
}

// Shared by withoutLogStatements and findings, so the statements hidden from carriers are the same
// ones that are checked.
const QRegularExpression& logCall()
{
    static const QRegularExpression call(QStringLiteral("\\bq(?:Debug|Info|Warning|Critical|Fatal)\\s*\\("));
    return call;
}

// code with its log statements blanked: what they stream is given to no variable.
QString withoutLogStatements(QString code)
{
    // Without this, "qWarning() << path << out.errorString()" would read as streaming the error
    // into path, and each later log of path would be reported. The iterator holds its own copy of
    // the text, and blanking keeps the length, so its offsets stay right while code changes.
    QRegularExpressionMatchIterator it = logCall().globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The size leaves out the closing ';', which therefore stays in place and still separates
        // the statements around the blanked one.
        const int size = statementAt(code, m.capturedStart()).size();
        for (int k = m.capturedStart(); k < m.capturedStart() + size; ++k)
            if (code.at(k) != QLatin1Char('\n'))
                code[k] = QLatin1Char(' ');
    }
    return code;
}

// One reported value. The line is where the log statement begins, counted from 1, even when the
// value stands on a later line of it.
struct Finding {
    int line;
    QString what;
    QString statement;
};

// The log statements of src that pass outside text without an excerpt.
QVector<Finding> findings(const QString& src)
{
    // Carriers are gathered from the blanked code, while the statements themselves are read from
    // the code that still has them.
    const QString code = codeOnly(src);
    const QSet<QString> carrying = carriers(withoutLogStatements(code));
    QVector<Finding> out;
    QRegularExpressionMatchIterator it = logCall().globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString whole = statementAt(code, m.capturedStart());
        const QString statement = withoutExcerpts(whole);
        const int line = code.leftRef(m.capturedStart()).count(QLatin1Char('\n')) + 1;
        // Taken from src at the offsets of code, which requires codeOnly to keep each character at
        // its position. The length is that of whole, since statement is shorter once its excerpts
        // are replaced. simplified() joins a statement of several lines into one for the report.
        const QString shown = src.mid(m.capturedStart(), whole.size()).simplified();
        for (const auto& value : outsideValues(statement))
            out.append({ line, value.second, shown });
        for (const QString& name : carrying) {
            const QRegularExpression use(QStringLiteral("(?<![\\w.>:])%1\\b(?!\\s*\\()").arg(name));
            QRegularExpressionMatchIterator uses = use.globalMatch(statement);
            while (uses.hasNext()) {
                const QRegularExpressionMatch u = uses.next();
                // A carrier's size or state may be logged: after "data = socket->readAll()",
                // "data.size()" passes and a bare data is reported, once for each use.
                if (!followedByNumber(statement, u.capturedEnd()))
                    out.append({ line, QStringLiteral("%1, given outside text in this file").arg(name), shown });
            }
        }
    }
    return out;
}

} // namespace

// The rows of statements fix what findings reports for small snippets;
// outsideTextGoesThroughExcerpts applies the same function to the program. A changed pattern
// should be matched by a row here, because an empty report on the program alone does not show that
// the pattern still finds anything.
class tst_LogSources : public QObject
{
    Q_OBJECT
private slots:
    // The reading of sources: what it takes for outside text, and what not.
    void statements_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("found");
        const auto none = QStringList();
        QTest::newRow("database error, quoted")
            << "qWarning() << \"-> db : Cloud failed to open\" << cloud.lastError().text();"
            << QStringList { "a database error" };
        QTest::newRow("database error, raw, over lines")
            << "qWarning().noquote() << \"-> db :\" << m_name\n    << \"failed to open:\" << m_db.lastError().text();"
            << QStringList { "a database error" };
        QTest::newRow("database error excerpted")
            << "qWarning() << \"failed:\" << logExcerpt(query.lastError().text(), MaxLoggedTextChars);" << none;
        QTest::newRow("database error's type") << "qWarning() << query.lastError().type();" << none;
        QTest::newRow("error of a saved error")
            << "qDebug() << error.databaseText();" << QStringList { "a database error's text" };
        QTest::newRow("reply's error string")
            << "qDebug() << \"connection Error\" << reply->errorString();" << QStringList { "an error string" };
        QTest::newRow("format string") << "qWarning(\"%s\", qPrintable(file.errorString()));"
                                       << QStringList { "an error string" };
        QTest::newRow("within an argument")
            << "qDebug().noquote() << QStringLiteral(\"failed: %1\").arg(socket->errorString());"
            << QStringList { "an error string" };
        QTest::newRow("excerpt within an argument")
            << "qDebug().noquote() << QStringLiteral(\"name %1\").arg(logExcerpt(socket->readAll()));" << none;
        QTest::newRow("process output")
            << "qWarning() << QString::fromLocal8Bit(client.readAllStandardError()).trimmed();"
            << QStringList { "bytes read", "bytes decoded as text" };
        QTest::newRow("size of bytes read")
            << "qDebug() << \"received\" << socket->readAll().size() << \"bytes\";" << none;
        QTest::newRow("reason phrase")
            << "qDebug() << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();"
            << QStringList { "a reply's attribute or header" };
        QTest::newRow("status code")
            << "qDebug() << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();" << none;
        QTest::newRow("literal decoded") << "qDebug() << QString::fromLatin1(\"a\");" << none;
        QTest::newRow("row value as text")
            << "qWarning() << warnings.value(2).toString();" << QStringList { "a row's or a setting's value as text" };
        QTest::newRow("setting as text")
            << "qDebug().noquote() << \"Register : \" << mSettings->value(KeyInstallPath).toString();"
            << QStringList { "a row's or a setting's value as text" };
        QTest::newRow("named row value as text") << "qDebug() << row.value(QStringLiteral(\"nom\")).toString();"
                                                 << QStringList { "a row's or a setting's value as text" };
        // No pattern matches here at all: value(...) is only looked for with toString or
        // toByteArray after it.
        QTest::newRow("row value as number")
            << "qDebug() << row.value(QStringLiteral(\"version\")).toDouble();" << none;
        QTest::newRow("json field") << "qDebug() << object[QStringLiteral(\"name\")].toString();"
                                    << QStringList { "a field of a received document" };
        QTest::newRow("folder listing") << "qDebug() << QDir(folder).entryList();"
                                        << QStringList { "a folder's listing" };
        QTest::newRow("record's name") << "qDebug().noquote() << \"OTN : company\" << mSociete->nom;"
                                       << QStringList { "a record's name" };
        QTest::newRow("guide's name") << "qDebug() << \"Legend : guide\" << guide.nom << \"has\" << cells;"
                                      << QStringList { "a record's name" };
        QTest::newRow("variable given an error")
            << "const QString error = query.lastError().text();\nqWarning() << \"failed:\" << error;"
            << QStringList { "error, given outside text in this file" };
        QTest::newRow("variable given an excerpt")
            << "const QString error = logExcerpt(query.lastError().text());\nqWarning() << \"failed:\" << error;"
            << none;
        QTest::newRow("variable given a variable")
            << "const QByteArray errors = client.readAllStandardError();\nconst QString text = errors.trimmed();\n"
               "qWarning() << text;"
            << QStringList { "text, given outside text in this file" };
        QTest::newRow("variable of a loop over a listing")
            << "const QStringList names = QDir(folder).entryList();\nfor (const QString& name : names)\n"
               "    qDebug() << \"Error loading shade guide :\" << name;"
            << QStringList { "name, given outside text in this file" };
        QTest::newRow("list appended a row's text")
            << "QStringList tables;\nwhile (list.next())\n    tables.append(list.value(0).toString());\n"
               "qWarning() << tables;"
            << QStringList { "tables, given outside text in this file" };
        QTest::newRow("phone library path")
            << "qDebug() << \"Mobile photo set not wholly deleted:\" << MobileDataDir() + set;"
            << QStringList { "a path in the phone library" };
        QTest::newRow("variable's size") << "const QByteArray data = socket->readAll();\nqDebug() << data.size();"
                                         << none;
        QTest::newRow("variable's member of that name")
            << "const QByteArray data = socket->readAll();\nqDebug() << reply.data << other->data;" << none;
        QTest::newRow("in a comment") << "// qDebug() << reply->errorString();\nqDebug() << \"ok\";" << none;
        QTest::newRow("in a string") << "qDebug() << \"no errorString() here\";" << none;
        // Only the error is expected. The last statement would add a finding for path if log
        // statements were not blanked before carriers reads the code.
        QTest::newRow("variable streamed beside an error")
            << "QString path = chosen;\nqWarning() << path << out.errorString();\nqWarning() << path;"
            << QStringList { "an error string" };
        QTest::newRow("outside a log statement") << "const QString why = reply->errorString();\ntell(why);" << none;
    }

    void statements()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, found);
        QStringList seen;
        for (const Finding& f : findings(source))
            seen << f.what;
        // Findings come in the order of the patterns, then in the unspecified order of a QSet, so
        // both lists are sorted. Duplicates stay, so the number of findings is compared too.
        seen.sort();
        found.sort();
        QCOMPARE(seen, found);
    }

    // The program's sources, tests and benches left aside.
    void outsideTextGoesThroughExcerpts()
    {
        const QVector<SourceFile> files = programSources(QStringLiteral("core/logtext.h"), true);
        QStringList report;
        for (const SourceFile& file : files) {
            for (const Finding& f : findings(file.text))
                report << QStringLiteral("%1:%2: %3: %4").arg(file.path).arg(f.line).arg(f.what, f.statement);
        }
        // An empty report proves nothing if hardly any file was read, so at least 101 files must
        // have been found.
        QVERIFY(files.size() > 100);
        report.sort();
        // Two values of the same kind in one statement give identical lines, which are listed and
        // counted once.
        report.removeDuplicates();
        for (const QString& finding : qAsConst(report))
            qWarning().noquote() << finding;
        QVERIFY2(report.isEmpty(),
            qPrintable(QStringLiteral("%1 log statement(s) pass outside text without logExcerpt (listed above)")
                           .arg(report.size())));
    }
};

QTEST_GUILESS_MAIN(tst_LogSources)
#include "tst_logsources.moc"
