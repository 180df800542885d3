// Implements the lists in the tool's messages: a message names only the first few items of a list,
// so that it stays readable however long the list is, and says how many it leaves out.
#include "ToolText.h"

namespace {

constexpr int kItemsShown = 5;

}  // namespace

int itemsShown()
{
    return kItemsShown;
}

QString firstFew(const QStringList& items)
{
    const QString list = items.mid(0, kItemsShown).join(QStringLiteral(", "));
    if (items.size() <= kItemsShown)
        return list;
    // Both at once: a name may hold "%2" itself.
    return ToolText::tr("%1 and %2 more").arg(list, QString::number(items.size() - kItemsShown));
}

QString quotedNames(const QStringList& names)
{
    QStringList quoted = names;
    for (int i = 0; i < quoted.size() && i < kItemsShown; ++i)
        quoted[i] = QLatin1Char('\'') + quoted[i] + QLatin1Char('\'');
    return firstFew(quoted);
}
