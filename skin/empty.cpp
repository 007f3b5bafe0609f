// The skins themselves are a Qt resource added to this library by CMake.
