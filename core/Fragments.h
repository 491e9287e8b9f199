#pragma once

#include <QString>

// The HTML fragments the helper windows insert, built from their fields. Values are used exactly as
// typed: no trimming, no change of case, no escaping.
class Fragments
{
public:
    static QString framesetCode(bool border, bool columns, bool rows);
    static QString frameCode(const QString &src, const QString &name, bool noScrolling, bool noResize);
    static QString imageCode(const QString &fileName, const QString &alt);
    static QString linkCode(const QString &url, const QString &text);
    static QString textCode(const QString &text, const QString &colour, const QString &size, bool blink,
                                 bool bold, bool italic, bool underline, bool center);
};
