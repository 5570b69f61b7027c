#include <cstdio>

int main()
{
    std::puts("Plexora is built. The application window arrives with the application shell.");
    return 0;
}
