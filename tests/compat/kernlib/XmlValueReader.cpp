// Implements the tests' reader of XML values over Qt's streaming reader.
#include "XmlValueReader.h"

#include <QXmlStreamReader>

#include <algorithm>

#include "compat/kernlib/XmlPathDocument.h"

namespace XmlValueReader {

QStringList read(const QByteArray& bytes)
{
    QStringList items;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    QString run;
    bool inRun = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Characters) {
            if (depth > 0) {
                run += reader.text();
                inRun = true;
            }
            continue;
        }
        if (inRun)
            items << QStringLiteral("T ") + run;
        run.clear();
        inRun = false;
        switch (token) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            items << QStringLiteral("E ") + reader.qualifiedName();
            QStringList attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                attributes << (attribute.isDefault() ? QStringLiteral("a ") : QStringLiteral("A ")) +
                                  attribute.qualifiedName() + QLatin1Char('=') + attribute.value();
            std::sort(attributes.begin(), attributes.end());
            items << attributes;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            items << QStringLiteral("/");
            break;
        case QXmlStreamReader::Comment:
            items << QStringLiteral("C ") + reader.text();
            break;
        case QXmlStreamReader::ProcessingInstruction:
            items << QStringLiteral("P ") + reader.processingInstructionTarget() + QLatin1Char(' ') +
                         reader.processingInstructionData();
            break;
        case QXmlStreamReader::DTD:
            items << QStringLiteral("D ") + reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        items << QStringLiteral("error: ") + reader.errorString();
    return items;
}

QStringList moved(const QStringList& items, const QString& oldRoot, const QString& newRoot)
{
    QStringList out;
    for (QString item : items) {
        if (item.startsWith(QLatin1String("T "))) {
            QString value = item.mid(2);
            ZvCore::rewriteRootedPath(value, oldRoot, newRoot);
            item = QStringLiteral("T ") + value;
        } else if (item.startsWith(QLatin1String("A "))) {
            const int equals = item.indexOf(QLatin1Char('='));
            QString value = item.mid(equals + 1);
            ZvCore::rewriteRootedPath(value, oldRoot, newRoot);
            item = item.left(equals + 1) + value;
        }
        out << item;
    }
    return out;
}

std::string describe(const QStringList& items)
{
    std::string out;
    for (const QString& item : items) {
        for (const char c : item.toUtf8()) {
            if (static_cast<unsigned char>(c) < 0x20) {
                static const char digits[] = "0123456789abcdef";
                out += "\\x";
                out += digits[(c >> 4) & 0xF];
                out += digits[c & 0xF];
            } else {
                out += c;
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace XmlValueReader
