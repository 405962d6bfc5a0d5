#include "DocumentFrame.h"

#include "Child.h"

TChild* TDocumentFrame::ActiveChild() const {
    return qobject_cast<TChild*>(ActiveMDIChild());
}
