#pragma once

#include "common/KavelError.h"

#include <QString>
#include <utility>

class QWidget;

// The program's error box: the message, caption "Kavel Pad", the stop icon and one OK button.
class ErrorBox
{
public:
    // The message as the box shows it: a full stop is added when the message is not empty and its
    // last character comes after "." in code order.
    static QString text(const QString &message);
    // The detail, the system's reason where there is one, stands under the message.
    static void show(const QString &message, const QString &detail = {});
};

// Runs a handler so that no exception leaves it: Qt's event loop must never see one.
template <class F>
bool guarded(F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const KavelError &e) {
        ErrorBox::show(e.message(), e.detail());
    } catch (const std::exception &e) {
        ErrorBox::show(QString::fromUtf8(e.what()));
    } catch (...) {
        ErrorBox::show(QStringLiteral("Unknown error"));
    }
    return false;
}
