#include "build_info.hpp"
#include "core/src/lib/logging.hpp"

int main() {
    quorle::core::init_logging(kBuildDescription);
    return 0;
}
