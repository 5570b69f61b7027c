# Copies the source resources into the build's resources folder, keeping
# their time stamps and leaving files already there with the same time stamp
# alone (so an install after a build with nothing changed copies nothing).
# Usage: cmake -DSOURCE=<dir> -DDESTINATION=<dir> -P CopyResources.cmake
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
