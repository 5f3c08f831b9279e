#include "shop/account/email_pattern.h"

#include <QRegularExpression>

bool EmailPattern::matches(const QString& email)
{
    // \z: "$" would also accept a final line break. Unicode properties make \s cover every blank.
    static const QRegularExpression pattern(QStringLiteral("\\A[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(email).hasMatch();
}
