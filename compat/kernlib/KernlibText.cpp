#include "KernlibText.h"

namespace ZvCore {

QString conv(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return line;
}

}  // namespace ZvCore
