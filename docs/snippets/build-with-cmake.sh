# PREFIX is where the package is installed. Copy the example out of the installed
# documentation, build it with find_package and run it.
cp -R "$PREFIX/share/doc/MPEG2VideoCodec/examples/minimal-host" .
cmake -S minimal-host -B build-host -DCMAKE_PREFIX_PATH="$PREFIX"
cmake --build build-host
build-host/minimal-host
