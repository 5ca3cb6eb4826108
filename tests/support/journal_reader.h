// Reading the measurement journal back in tests with a strict CSV reader (fields
// quoted only as a whole, "" inside quotes, every line ending in a line feed, as
// many fields as the header), and recording the warnings of one log category.
#pragma once

#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <vector>

namespace journaltest {

// Turns a CSV file into a header and rows that tests can compare, and collects log warnings.
// readJournal splits the whole text into records in one pass, then checks each record's field
// count against the header; the first problem ends the reading with wellFormed still false.
// WarningLog works separately, standing in for Qt's message handler while it lives.
struct Journal {
    QStringList header;
    std::vector<QStringList> rows; // after the header
    bool wellFormed = false;
    QString problem;
};

inline Journal readJournal(const QString& path) {
    Journal j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        j.problem = "cannot open " + path;
        return j;
    }
    const QString text = QString::fromUtf8(f.readAll());
    // With a final line feed required, the loop below stores every record; the fields of an
    // unended line would otherwise be dropped silently. An empty file stops here too.
    if (!text.endsWith(u'\n')) {
        j.problem = "the last line is not ended";
        return j;
    }
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    // wasQuoted stays set from the opening quote to the next separator, which is how "a"b is told
    // from "a".
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            if (!field.isEmpty() || wasQuoted) {
                j.problem = "a quote inside an unquoted field";
                return j;
            }
            quoted = wasQuoted = true;
        } else if (c == u',' || c == u'\n') {
            fields << field;
            field.clear();
            wasQuoted = false;
            if (c == u'\n') {
                records.push_back(fields);
                fields.clear();
            }
        } else if (wasQuoted) {
            j.problem = "text after a closing quote";
            return j;
        } else {
            field += c;
        }
    }
    if (quoted || records.empty()) {
        j.problem = quoted ? "an unclosed quote" : "no header";
        return j;
    }
    j.header = records.front();
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() != j.header.size()) {
            j.problem = QStringLiteral("line %1 has %2 fields, not %3")
                            .arg(r + 1)
                            .arg(records[r].size())
                            .arg(j.header.size());
            return j;
        }
        // Rows before a bad one stay in the result, so check wellFormed before using them.
        j.rows.push_back(records[r]);
    }
    j.wellFormed = true;
    return j;
}

// Records the warnings of one category while alive.
class WarningLog {
public:
    // Qt takes a plain function pointer, so the lambda captures nothing and finds its object
    // through the static log_, which allows one WarningLog at a time. Messages that do not match
    // are dropped, not passed to previous_.
    explicit WarningLog(const char* category) : category_(category) {
        log_ = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
                if (type == QtWarningMsg && ctx.category &&
                    QLatin1String(ctx.category) == QLatin1String(log_->category_))
                    log_->lines << text;
            });
    }
    ~WarningLog() {
        // The old handler goes back first, so the lambda is not installed once log_ is null.
        qInstallMessageHandler(previous_);
        log_ = nullptr;
    }
    QStringList lines;

private:
    const char* category_;
    static inline WarningLog* log_ = nullptr;
    QtMessageHandler previous_;
};

} // namespace journaltest
