#include "app/FormSet.h"

#include "common/Version.h"
#include "helpers/ColoursForm.h"
#include "helpers/FrameHelperForm.h"
#include "helpers/ImageHelper.h"
#include "helpers/LinkHelper.h"
#include "helpers/TextHelper.h"
#include "shell/AboutBox.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QIcon>

#include <utility>

MainFrame *FrameForm = nullptr;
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
    FrameForm = new MainFrame;
    Form1 = new TForm1;
    FrameHelper = new TFrameHelper;
    ImageForm = new TImageForm;
    LinkForm = new TLinkForm;
    Form2 = new TForm2;
    Form3 = new TForm3;

    // The frame brings the helpers up; they reach the active document through the frame.
    const HelperWindow::DocumentFinder activeDocument = [] { return FrameForm->activeDocument(); };
    for (HelperWindow *helper : std::initializer_list<HelperWindow *>{FrameHelper, ImageForm, LinkForm, Form2, Form3})
        helper->setDocumentFinder(activeDocument);
    Form2->setColourChart(Form3);
    FrameForm->setHelpers({Form1, FrameHelper, ImageForm, LinkForm, Form2, Form3});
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
}
