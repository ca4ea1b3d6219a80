# The same host without CMake: the flags, the libraries and the plug-in's path all
# come from the package's pkg-config file.
cp -R "$PREFIX/share/doc/MPEG2VideoCodec/examples/minimal-host" .
export PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig"
${CXX:-c++} -std=c++20 $CXXFLAGS -o minimal-host/minimal-host minimal-host/*.cpp \
  -DMPEG2_PLUGIN_PATH="\"$(pkg-config --variable=plugin mpeg2videocodec)\"" \
  $(pkg-config --cflags --libs mpeg2videocodec) -ldl
minimal-host/minimal-host
