#pragma once

#include <QString>

// The HTML fragments the helper windows insert, built from their fields. Values are used exactly as
// typed: no trimming, no change of case, no escaping.
class Fragments
{
public:
    static QString BuildFramesetCode(bool border, bool columns, bool rows);
    static QString BuildFrameCode(const QString &src, const QString &name, bool noScrolling, bool noResize);
    static QString BuildImageCode(const QString &fileName, const QString &alt);
    static QString BuildLinkCode(const QString &url, const QString &text);
    static QString BuildTextCode(const QString &text, const QString &colour, const QString &size, bool blink,
                                 bool bold, bool italic, bool underline, bool center);
};
