#pragma once

#include "TestSupport.h"

#include <memory>

// Answers the next message box of the given object name with a button, keeping its text and the
// reason shown under it. The answer is withdrawn when this goes, so that a box that never came is not
// answered in a later test, and nothing is written to a test's variables after it ended.
class BoxAnswer
{
public:
    BoxAnswer(const QString &name, QMessageBox::StandardButton button) : state(std::make_shared<State>())
    {
        const auto s = state;
        whenModal([=](QWidget *w) {
            if (s->withdrawn)
                return true;
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || box->objectName() != name)
                return false;
            s->shown = true;
            s->text = box->text();
            s->reason = box->informativeText();
            box->button(button)->click();
            return true;
        });
    }
    BoxAnswer(const BoxAnswer &) = delete;
    BoxAnswer &operator=(const BoxAnswer &) = delete;
    ~BoxAnswer() { state->withdrawn = true; }

    bool shown() const { return state->shown; }
    QString text() const { return state->text; }
    QString reason() const { return state->reason; }

private:
    struct State
    {
        bool withdrawn = false;
        bool shown = false;
        QString text;
        QString reason;
    };
    std::shared_ptr<State> state;
};
