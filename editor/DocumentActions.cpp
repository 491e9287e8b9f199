/*
 * Builds one set of menu actions and routes each trigger to whichever document is active at that
 * moment. The constructor fills the menus and ends without a document; setDocument then switches
 * the target, and attach makes the shared snippet actions and popup menu reachable from a
 * document's text. Nearly all handlers go through onDocument, so they need no document of their
 * own. Enabled states are refreshed from the clipboard, the selection, the opening of the Edit
 * menu and each change of document.
 */
#include "editor/DocumentActions.h"

#include "common/Widgets.h"
#include "editor/DocumentWindow.h"
#include "editor/Editor.h"
#include "editor/KeyTable.h"
#include "editor/TagCommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMimeData>

using Widgets::menuItem;
using Widgets::menuSeparator;

DocumentActions::DocumentActions(QMenu *fileMenu, QWidget *owner) : QObject(owner)
{
    addFileItems(fileMenu);
    buildEditMenu(owner);
    buildPopupMenu(owner);
    // The popup menu is not in this list: its keys come from the command table in buildPopupMenu.
    KeyTable::applyShortcuts({fileMenu, edit});
    // Must come last, as it touches the file items, the Edit menu and its actions, whose pointers
    // are set only by the calls above.
    setDocument(nullptr);
}

template <class F>
void DocumentActions::onDocument(F f)
{
    // active is a QPointer and turns null when its document is destroyed, so a late trigger does
    // nothing.
    if (active)
        f(*active);
}

void DocumentActions::addFileItems(QMenu *fileMenu)
{
    QAction *saveAction = menuItem(fileMenu, "Save1", QStringLiteral("&Save"));
    QAction *saveAsAction = menuItem(fileMenu, "SaveAs1", QStringLiteral("Save &As"));
    QAction *afterSave = menuSeparator(fileMenu, "N5");
    QAction *closeAction = menuItem(fileMenu, "Close1", QStringLiteral("&Close"));
    QAction *afterClose = menuSeparator(fileMenu, "N2");
    QAction *printAction = menuItem(fileMenu, "Print1", QStringLiteral("&Print"));
    QAction *printSetupAction = menuItem(fileMenu, "PrintSetup1", QStringLiteral("P&rint Setup"));
    QAction *afterPrint = menuSeparator(fileMenu, "N3");
    // The separators are listed too, so that setDocument hides them along with the items they
    // divide.
    fileItems = {saveAction, saveAsAction, afterSave, closeAction, afterClose, printAction, printSetupAction, afterPrint};

    connect(saveAction, &QAction::triggered, this, [this] { onDocument([](DocumentWindow &d) { d.save(); }); });
    connect(saveAsAction, &QAction::triggered, this, [this] { onDocument([](DocumentWindow &d) { d.saveAs(); }); });
    connect(closeAction, &QAction::triggered, this, [this] { onDocument([](DocumentWindow &d) { d.closeDocument(); }); });
    connect(printAction, &QAction::triggered, this, [this] { onDocument([](DocumentWindow &d) { d.print(); }); });
    connect(printSetupAction, &QAction::triggered, this,
            [this] { onDocument([](DocumentWindow &d) { d.printSetup(); }); });
}

void DocumentActions::buildEditMenu(QWidget *owner)
{
    edit = new QMenu(QStringLiteral("&Edit"), owner);
    edit->setObjectName(QStringLiteral("Edit1"));
    QAction *undoAction = menuItem(edit, "Undo1", QStringLiteral("&Undo"));
    menuSeparator(edit, "N6");
    cutAction = menuItem(edit, "Cut1", QStringLiteral("Cu&t"));
    copyAction = menuItem(edit, "Copy1", QStringLiteral("&Copy"));
    pasteAction = menuItem(edit, "Paste1", QStringLiteral("&Paste"));
    deleteAction = menuItem(edit, "Delete1", QStringLiteral("De&lete"));
    menuSeparator(edit, "N1");
    QAction *selectAllAction = menuItem(edit, "SelectAll1", QStringLiteral("Select &All"));
    menuSeparator(edit, "N4");
    QAction *findAction = menuItem(edit, "Find1", QStringLiteral("&Find..."));
    QAction *replaceAction = menuItem(edit, "Search1", QStringLiteral("&Replace..."));

    // Makes a handler from an Editor method without arguments. The inner lambda copies the method
    // pointer, because it runs long after this function has returned.
    const auto onText = [this](void (Editor::*command)()) {
        return [this, command] { onDocument([command](DocumentWindow &d) { (d.editor()->*command)(); }); };
    };
    connect(undoAction, &QAction::triggered, this, onText(&Editor::undo));
    connect(cutAction, &QAction::triggered, this, onText(&Editor::cut));
    connect(copyAction, &QAction::triggered, this, onText(&Editor::copy));
    connect(pasteAction, &QAction::triggered, this, onText(&Editor::paste));
    connect(deleteAction, &QAction::triggered, this, onText(&Editor::removeSelectedText));
    // selectAll has a defaulted bool parameter in QsciScintilla, so its pointer would not fit
    // onText; a direct call uses the default.
    connect(selectAllAction, &QAction::triggered, this, [this] {
        onDocument([](DocumentWindow &d) { d.editor()->selectAll(); });
    });
    connect(findAction, &QAction::triggered, this, [this] { onDocument([](DocumentWindow &d) { d.showFind(); }); });
    connect(replaceAction, &QAction::triggered, this, [this] { onDocument([](DocumentWindow &d) { d.showReplace(); }); });

    // The items' states are kept current, so that a shortcut always meets the right one.
    connect(edit, &QMenu::aboutToShow, this, &DocumentActions::updateEditActions);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &DocumentActions::updateEditActions);
}

void DocumentActions::buildPopupMenu(QWidget *owner)
{
    popup = new QMenu(owner);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    // Keyed by object name, which is how a command states the submenu it belongs to.
    QHash<QString, QMenu *> submenus;
    for (const TagSubmenu &sub : TagCommands::submenus()) {
        QMenu *menu = popup->addMenu(QString::fromLatin1(sub.caption));
        menu->setObjectName(QString::fromLatin1(sub.name));
        menu->menuAction()->setObjectName(QString::fromLatin1(sub.name));
        submenus.insert(menu->objectName(), menu);
    }
    // Taken while the popup holds nothing but submenus, of which there must be at least one.
    // Commands without a submenu are each inserted right before it, so they stand above the
    // submenus in table order: A, then B, then the first submenu.
    QAction *firstSubmenu = popup->actions().constFirst();
    for (const TagCommand &command : TagCommands::table()) {
        auto *action = new QAction(QString::fromLatin1(command.caption), popup);
        action->setObjectName(QString::fromLatin1(command.item));
        // The name must be one of those inserted above, as the lookup has no fallback.
        if (command.submenu)
            submenus.value(QString::fromLatin1(command.submenu))->addAction(action);
        else
            popup->insertAction(firstSubmenu, action);
        // Qt::Key_unknown marks a command without a key.
        if (command.key.key() != Qt::Key_unknown) {
            action->setShortcut(command.key);
            // The function keys act while a document's text has the focus, without the menu showing.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            keyedSnippets.append(action);
        }
        // The handler keeps a reference to the table's entry, not a copy, so the table must live
        // as long as the actions.
        connect(action, &QAction::triggered, this, [this, &command] {
            onDocument([&command](DocumentWindow &d) { TagCommands::run(command, *d.editor()); });
        });
    }
}

// Meant to be called once for each document: a second call would connect popupRequested again. The
// same action objects go to every text, and a key pressed there acts on the active document, not
// on the one attached here.
void DocumentActions::attach(DocumentWindow *document)
{
    Editor *text = document->editor();
    text->addActions(keyedSnippets);
    // With this policy Qt does not make a context menu of its own out of the actions just added,
    // as it would with Qt::ActionsContextMenu.
    text->setContextMenuPolicy(Qt::DefaultContextMenu);
    // QMenu::popup takes global coordinates, so the signal has to carry a screen position.
    connect(text, &Editor::popupRequested, popup, [this](const QPoint &at) { popup->popup(at); });
}

void DocumentActions::setDocument(DocumentWindow *document)
{
    // The old document's selection must stop driving the items before the target changes. For the
    // first call the connection is still empty and this has no effect.
    disconnect(selectionWatch);
    active = document;
    for (QAction *item : fileItems)
        item->setVisible(document);
    edit->menuAction()->setVisible(document);
    if (document)
        // The clipboard is not asked on every caret move: on X11 that is a round trip to its owner.
        selectionWatch = connect(document->editor(), &QsciScintilla::selectionChanged, this,
                                 &DocumentActions::updateSelectionActions);
    // The signal reports only later changes, so the states for the new document, or for none, are
    // set here.
    updateEditActions();
}

void DocumentActions::updateEditActions()
{
    // mimeData may be null, which counts as no text. Paste follows the clipboard alone, whether or
    // not there is a document.
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    pasteAction->setEnabled(clipboard && clipboard->hasText());
    updateSelectionActions();
}

void DocumentActions::updateSelectionActions()
{
    // Without a document this is false, which disables all three.
    const bool selected = active && active->editor()->selLength() > 0;
    cutAction->setEnabled(selected);
    copyAction->setEnabled(selected);
    deleteAction->setEnabled(selected);
}
