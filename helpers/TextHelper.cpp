/*
 * Collects a text, its colour, its size and five style choices, and turns them into code for the
 * active document. The constructor builds and connects the widgets; from then on the fields and
 * check boxes are the state that resetFields() sets and insertText() reads. Add Code hands the
 * base class a function that builds the code from them. Colour List leaves the fields alone and
 * brings up a separate chart window, which has to be supplied through setColourChart() after
 * construction.
 */
#include "helpers/TextHelper.h"

#include "core/Fragments.h"
#include "common/Widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TextHelper::TextHelper(DocumentFinder activeDocument)
    : HelperWindow(QStringLiteral("Form2"), QStringLiteral("Text Helper"), {427, 216}, std::move(activeDocument))
{
    using namespace Widgets;
    auto *textLabel = named(new QLabel(QStringLiteral("Text to Display")), "Label1");
    textEdit = lineEdit("Edit1");
    auto *colourLabel = named(new QLabel(QStringLiteral("Colour")), "Label2");
    colourEdit = lineEdit("Edit2");
    auto *sizeLabel = named(new QLabel(QStringLiteral("Size")), "Label3");
    sizeEdit = lineEdit("Edit3");
    // The first pair spells out its type because the list's element type is deduced from it; the
    // bare braces that follow take that type.
    for (auto [label, field] : {std::pair{textLabel, textEdit}, {colourLabel, colourEdit}, {sizeLabel, sizeEdit}})
        labelField(label, field);
    auto *addButton = button("Button1", QStringLiteral("Add Code"));
    auto *options = named(new QGroupBox(QStringLiteral("Options")), "GroupBox1");
    blinkBox = named(new QCheckBox(QStringLiteral("Blink")), "CheckBox1");
    boldBox = named(new QCheckBox(QStringLiteral("Bold")), "CheckBox2");
    underlineBox = named(new QCheckBox(QStringLiteral("Underline")), "CheckBox3");
    italicBox = named(new QCheckBox(QStringLiteral("Italic")), "CheckBox4");
    centerBox = named(new QCheckBox(QStringLiteral("Center")), "CheckBox5");
    auto *colourListButton = button("Button2", QStringLiteral("Colour List"));
    auto *cancelButton = button("Button3", QStringLiteral("Cancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textLabel);
    layout->addWidget(textEdit);
    auto *fields = new QGridLayout;
    fields->addWidget(colourLabel, 0, 0);
    fields->addWidget(colourEdit, 1, 0);
    fields->addWidget(sizeLabel, 0, 1);
    fields->addWidget(sizeEdit, 1, 1);
    fields->addWidget(addButton, 1, 2);
    // The factors add up to 297, so the colour field gets about 40 percent of the width, the size
    // field 19 and the button 41, as far as the widgets' minimum sizes allow.
    fields->setColumnStretch(0, 120);
    fields->setColumnStretch(1, 56);
    fields->setColumnStretch(2, 121);
    layout->addLayout(fields);
    // Columns as on screen: Blink and Bold, Italic and Center, Underline.
    auto *optionGrid = new QGridLayout(options);
    optionGrid->addWidget(blinkBox, 0, 0);
    optionGrid->addWidget(boldBox, 1, 0);
    optionGrid->addWidget(italicBox, 0, 1);
    optionGrid->addWidget(centerBox, 1, 1);
    optionGrid->addWidget(underlineBox, 0, 2);
    layout->addWidget(options);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(colourListButton);
    bottom->addStretch();
    bottom->addWidget(cancelButton);
    layout->addLayout(bottom);

    // Tabbing starts at the check boxes, though they stand below the text fields on screen.
    setTabOrders({blinkBox, boldBox, underlineBox, italicBox, centerBox, textEdit, colourEdit, sizeEdit, addButton,
                  colourListButton, cancelButton});

    connect(addButton, &QPushButton::clicked, this, &TextHelper::insertText);
    connect(colourListButton, &QPushButton::clicked, this, &TextHelper::showColourChart);
    connect(cancelButton, &QPushButton::clicked, this, &TextHelper::cancel);
}

void TextHelper::resetFields()
{
    for (QCheckBox *box : {blinkBox, boldBox, underlineBox, italicBox, centerBox})
        box->setChecked(false);
    textEdit->clear();
    colourEdit->clear();
    // Size is the one field with a starting value; the others begin empty.
    sizeEdit->setText(QStringLiteral("2"));
}

void TextHelper::insertText()
{
    // The five flags are plain booleans, so their order must match textCode(): italic comes before
    // underline here, unlike in the lists of boxes above. A swap would compile and give the wrong
    // tags.
    addCode([this] {
        return Fragments::textCode(textEdit->text(), colourEdit->text(), sizeEdit->text(), blinkBox->isChecked(),
                                        boldBox->isChecked(), italicBox->isChecked(), underlineBox->isChecked(),
                                        centerBox->isChecked());
    }, Hide::AfterInserting);
}

void TextHelper::showColourChart()
{
    // The pointer stays null until setColourChart() is called, and a click before that does
    // nothing.
    if (colourChart)
        colourChart->bringUp();
}
