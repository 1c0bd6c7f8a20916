#include "app/application.h"
#include "app/client.h"

int main(int argc, char** argv) {
    OrbApplication app(argc, argv);
    return runClient(QCoreApplication::applicationFilePath());
}
