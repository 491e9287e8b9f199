#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one exception type of the program: a failure with the message the error box shows.
class KavelError : public std::exception
{
public:
    explicit KavelError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}
    const QString &message() const { return text; }
    const char *what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QByteArray utf8;
};
