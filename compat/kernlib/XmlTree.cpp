// Implements the tree form of XML documents. The tree is built from the streaming reader's tokens
// rather than by Qt's own tree reader, which drops white-space text, reads character references
// beyond U+FFFF as 16-bit values and keeps raw line ends in attribute values.
#include "XmlTree.h"

#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>

namespace ZvCore {

namespace {

// Deeper elements are read but not kept (and the tree is then not written): Qt's tree works
// recursively.
constexpr int kDeepestKept = 1000;

QString declarationOf(const QXmlStreamReader& reader)
{
    QString data = QLatin1String("version=\"") + reader.documentVersion() + QLatin1Char('"');
    if (!reader.documentEncoding().isEmpty())
        data += QLatin1String(" encoding=\"") + reader.documentEncoding() + QLatin1Char('"');
    if (reader.isStandaloneDocument())
        data += QLatin1String(" standalone=\"yes\"");
    return data;
}

// What a reader takes from the tree, one line per item, with adjacent character data joined and
// attributes sorted, so two trees compare line by line.
void listValues(const QDomNode& parent, QStringList& out)
{
    QString run;
    bool inRun = false;
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText()) {  // CDATA sections too
            run += node.toText().data();
            inRun = true;
            continue;
        }
        if (inRun)
            out << QLatin1String("T ") + run;
        run.clear();
        inRun = false;
        if (node.isElement()) {
            const QDomElement element = node.toElement();
            out << QLatin1String("< ") + element.tagName();
            QStringList attributes;
            const QDomNamedNodeMap map = element.attributes();
            for (int i = 0; i < map.count(); ++i) {
                const QDomAttr attribute = map.item(i).toAttr();
                attributes << QLatin1String("@ ") + attribute.name() + QLatin1Char('=') + attribute.value();
            }
            std::sort(attributes.begin(), attributes.end());
            out << attributes;
            listValues(node, out);
            out << QStringLiteral("/");
        } else if (node.isComment()) {
            out << QLatin1String("! ") + node.toComment().data();
        } else if (node.isProcessingInstruction()) {
            const QDomProcessingInstruction instruction = node.toProcessingInstruction();
            out << QLatin1String("? ") + instruction.target() + QLatin1Char(' ') + instruction.data();
        } else if (node.isEntityReference()) {
            out << QLatin1String("& ") + node.nodeName();
        }
    }
    if (inRun)
        out << QLatin1String("T ") + run;
}

}  // namespace

bool readXmlTree(const QByteArray& bytes, XmlTree& tree)
{
    tree = XmlTree();
    QDomDocument& document = tree.document;
    QXmlStreamReader reader(bytes);
    // Names stay as written, namespace declarations as attributes, so the tree writes them back.
    reader.setNamespaceProcessing(false);
    QDomNode parent = document;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        depth += token == QXmlStreamReader::StartElement ? 1 : 0;
        if (depth > kDeepestKept) {
            tree.lost = XmlTree::Lost::DeepElements;
            depth -= token == QXmlStreamReader::EndElement ? 1 : 0;
            continue;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            tree.encoding = reader.documentEncoding().toString();
            if (!reader.documentVersion().isEmpty())
                document.appendChild(
                    document.createProcessingInstruction(QStringLiteral("xml"), declarationOf(reader)));
            break;
        case QXmlStreamReader::DTD:
            // The tree has no place for a document type's declarations.
            tree.lost = XmlTree::Lost::DocumentType;
            break;
        case QXmlStreamReader::StartElement: {
            QDomElement element = document.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                // A default comes from the document type.
                if (attribute.isDefault())
                    tree.lost = XmlTree::Lost::DocumentType;
            }
            for (const QXmlStreamNamespaceDeclaration& declaration : reader.namespaceDeclarations()) {
                const QString prefix = declaration.prefix().toString();
                element.setAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QLatin1String("xmlns:") + prefix,
                                     declaration.namespaceUri().toString());
            }
            parent = parent.appendChild(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            parent = parent.parentNode();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // White space around the document element is no part of the document's values.
            if (!parent.isElement())
                break;
            if (reader.isCDATA())
                parent.appendChild(document.createCDATASection(reader.text().toString()));
            else
                parent.appendChild(document.createTextNode(reader.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            parent.appendChild(document.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            parent.appendChild(document.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                                    reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::EntityReference:
            parent.appendChild(document.createEntityReference(reader.name().toString()));
            break;
        default:
            break;
        }
    }
    return !reader.hasError() && !document.documentElement().isNull();
}

QByteArray writeXmlTree(const QDomDocument& document, int indent)
{
    // In the encoding the document declares (UTF-8 when it declares none), never UTF-8 bytes
    // under another declaration.
    QByteArray bytes;
    QTextStream stream(&bytes);
    stream.setCodec("UTF-8");
    document.save(stream, indent, QDomNode::EncodingFromDocument);
    stream.flush();
    return bytes;
}

bool sameXmlValues(const QDomDocument& first, const QDomDocument& second)
{
    QStringList firstValues;
    QStringList secondValues;
    listValues(first, firstValues);
    listValues(second, secondValues);
    return firstValues == secondValues;
}

}  // namespace ZvCore
