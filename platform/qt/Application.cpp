#include "Application.h"

#include "Prompter.h"

#include "platform/core/Exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <malloc.h>
#include <new>

namespace Application {

QString Title() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ExceptionText(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.isEmpty() && text.back() > QChar(u'.'))
        text += u'.';
    return text;
}

void ShowException(const std::string& message) {
    Prompts().Error(Title(), ExceptionText(message));
}

bool Guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const Exception& e) {
        ShowException(e.Message());
    } catch (const std::bad_alloc&) {
        ShowException(EOutOfMemory().Message());
    } catch (const std::exception& e) {
        ShowException(e.what());
    }
    return false;
}

void ReturnFreedMemory() {
    malloc_trim(0);
}

} // namespace Application
