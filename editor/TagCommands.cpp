/*
 * Holds the popup menu's snippets as constant tables and applies a chosen one to an Editor.
 * table() and submenus() hand out views of these tables, which live as long as the program. run()
 * does its work through the editor's selection and keeps no state of its own.
 */
#include "editor/TagCommands.h"

#include "editor/Editor.h"

#include <array>

namespace {

using Kind = TagCommand::Kind;

// The second field has to match a name in submenuList; null puts the item on the menu itself. The
// closing text of an Insert entry is never read. The array size has to follow the number of rows,
// since a missing row would leave an entry of null pointers.
const std::array<TagCommand, 17> commands = {{
    {"BR1", nullptr, "<BR> New Line", Qt::Key_F5, Kind::Insert, u"<BR>", u""},
    {"HR1", nullptr, "<HR> Line", Qt::Key_F6, Kind::Insert, u"<HR>", u""},
    {"BBold1", nullptr, "<B> Bold", Qt::Key_F7, Kind::Insert, u"<B>", u""},
    {"PRE1", nullptr, "<PRE>", Qt::Key_F8, Kind::Wrap, u"<PRE>", u"</PRE>"},
    {"CENTER1", nullptr, "<CENTER>", Qt::Key_F9, Kind::Wrap, u"<CENTER>", u"</CENTER>"},
    {"Script1", "JavaScript1", "Script", {}, Kind::Wrap, u"<SCRIPT LANGUAGE =\"JavaScript\"> \n\n", u"</SCRIPT>"},
    {"Function1", "JavaScript1", "Function", {}, Kind::Insert, u"function () \n{\n\n}", u""},
    {"Prompt1", "JavaScript1", "Prompt", {}, Kind::Insert, u"prompt(\" \",\" \")", u""},
    {"Alert1", "JavaScript1", "Alert", {}, Kind::Insert, u"alert(\" \")", u""},
    {"Write1", "JavaScript1", "Write", {}, Kind::Insert, u"document.write()", u""},
    {"Table1", "Tables1", "Table", {}, Kind::Wrap, u"<TABLE>", u"</TABLE>"},
    {"TR1", "Tables1", "<TR>", {}, Kind::Wrap, u"<TR>", u"</TR>"},
    {"TD1", "Tables1", "<TD>", {}, Kind::Wrap, u"<TD>", u"</TD>"},
    {"Form1", "Forms1", "Form", {}, Kind::Wrap, u"<FORM>\n", u"</FORM>"},
    {"InputText1", "Forms1", "Input -> Text", {}, Kind::Insert, u"<INPUT TYPE=\"TEXT\" NAME=\" \" SIZE=20>", u""},
    {"InputButton1", "Forms1", "Input -> Button", {}, Kind::Insert,
     u"<INPUT TYPE=\"BUTTON\" VALUE=\" \" onClick=\" \">", u""},
    {"TextArea1", "Forms1", "<TEXTAREA>", {}, Kind::Insert, u"<TEXTAREA NAME=\" \" ROWS=5 COLS=40> </TEXTAREA>", u""},
}};

const std::array<TagSubmenu, 3> submenuList = {{
    {"JavaScript1", "JavaScript"},
    {"Tables1", "Tables"},
    {"Forms1", "Forms"},
}};

} // namespace

std::span<const TagCommand> TagCommands::table()
{
    return commands;
}

std::span<const TagSubmenu> TagCommands::submenus()
{
    return submenuList;
}

void TagCommands::run(const TagCommand &command, Editor &editor)
{
    const QString text = QString::fromUtf16(command.text);
    // An Insert drops the selected text, as its own text takes that place.
    if (command.kind == Kind::Insert) {
        editor.setSelText(text);
        return;
    }
    // As bytes: a stray byte of the selection stays as it was.
    const QByteArray selection = editor.content().sliced(editor.selStart(), editor.selLength()).toByteArray();
    // This overwrites the selection, which is why its bytes were copied first. With "abc"
    // selected, TD1 writes <TD>, then abc, then </TD>; with nothing selected the two tags stand
    // side by side.
    editor.setSelText(text);
    // The selection already holds the document's own line breaks.
    editor.replaceSelection(selection);
    editor.setSelText(QString::fromUtf16(command.closing));
}
