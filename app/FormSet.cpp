#include "app/FormSet.h"

#include "app/Version.h"

#include "editor/Printing.h"
#include "helpers/ColoursForm.h"
#include "helpers/FrameHelperForm.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"
#include "helpers/TextHelper.h"
#include "shell/AboutBox.h"
#include "shell/MdiFrame.h"

#include <QApplication>
#include <QIcon>

#include <utility>

TFrameForm *FrameForm = nullptr;
TForm1 *Form1 = nullptr;
TFrameHelper *FrameHelper = nullptr;
TImageForm *ImageForm = nullptr;
TLinkForm *LinkForm = nullptr;
TForm2 *Form2 = nullptr;
TForm3 *Form3 = nullptr;

void FormSet::setUpApplication()
{
    // Not the display name: on X11 that one is appended to every window title.
    QApplication::setApplicationName(QStringLiteral("Kavel Pad"));
    QApplication::setApplicationVersion(QStringLiteral(KAVEL_FILE_VERSION));
    QIcon icon;
    icon.addFile(QStringLiteral(":/kavelpad.png"));
    icon.addFile(QStringLiteral(":/kavelpad-32.png"));
    QApplication::setWindowIcon(icon);
}

void FormSet::create()
{
    FrameForm = new TFrameForm;
    Form1 = new TForm1;
    FrameHelper = new TFrameHelper;
    ImageForm = new TImageForm;
    LinkForm = new TLinkForm;
    Form2 = new TForm2;
    Form3 = new TForm3;
}

void FormSet::destroy()
{
    delete std::exchange(Form3, nullptr);
    delete std::exchange(Form2, nullptr);
    delete std::exchange(LinkForm, nullptr);
    delete std::exchange(ImageForm, nullptr);
    delete std::exchange(FrameHelper, nullptr);
    delete std::exchange(Form1, nullptr);
    delete std::exchange(FrameForm, nullptr);
    Printing::releasePrinter();
}
