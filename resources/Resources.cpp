#include "Resources.h"

#include <QtGlobal>

void LoadResources() {
    Q_INIT_RESOURCE(resources);
}
