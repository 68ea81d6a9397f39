#pragma once

namespace tolven::test {

// Makes the GOST algorithms available to the test program's own calls of OpenSSL. Throws when the
// engine is missing.
void LoadGostEngine();

}  // namespace tolven::test
