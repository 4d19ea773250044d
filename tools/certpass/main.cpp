// varnolux-certpass: reads a certification password from standard input (one line, not echoed on a
// terminal) and prints the value for the CertificationPasswordHash setting.
#include "document/CertificationPassword.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

int main() {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::cerr << "Certification password: " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    const bool got = static_cast<bool>(std::getline(std::cin, password));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    if (!got || password.empty()) {
        std::cerr << "varnolux-certpass: no password given\n";
        return 2;
    }
    const auto hash = document::HashCertificationPassword(password.c_str());
    if (!hash) {
        std::cerr << "varnolux-certpass: hashing failed\n";
        return 1;
    }
    std::cout << document::kCertificationPasswordEntry << '=' << hash->GetString() << '\n';
    return 0;
}
