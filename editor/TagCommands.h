#pragma once

#include <QKeyCombination>
#include <QString>

#include <span>

class Editor;

// The popup menu's snippets: each either puts its text in place of the selection, or puts its
// opening text before the selection and its closing text after it.
struct TagCommand
{
    enum class Kind { Insert, Wrap };

    const char *item;     // the menu item's object name
    const char *submenu;  // the submenu's object name, or null on the menu itself
    const char *caption;
    QKeyCombination key;  // empty for none
    Kind kind;
    const char16_t *text; // the insert text, or the opening text of a wrap
    const char16_t *closing;
};

// The submenus of the popup menu, by object name and caption.
struct TagSubmenu
{
    const char *name;
    const char *caption;
};

class TagCommands
{
public:
    // In menu order.
    static std::span<const TagCommand> table();
    static std::span<const TagSubmenu> submenus();
    // Runs the command on the editor's selection; the caret ends behind the last text written.
    static void run(const TagCommand &command, Editor &editor);
};
