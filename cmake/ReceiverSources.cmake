# The SSTV receiver's sources, relative to src/: the program's core and the fuzz targets build
# the same list. Its signal processing runs optimised in every build (see src/CMakeLists.txt).
set(ZIMVEL_RECEIVER_SOURCES
    core/sstv/ReceivedPicture.cpp core/sstv/ReceivedPicture.h
    core/sstv/SstvMode.cpp core/sstv/SstvMode.h
    core/sstv/SstvReceiver.cpp core/sstv/SstvReceiver.h
    core/sstv/receiver/Colour.h
    core/sstv/receiver/Demodulator.h
    core/sstv/receiver/LowPass.h
    core/sstv/receiver/FirstStage.cpp core/sstv/receiver/FirstStage.h
    core/sstv/receiver/ExactPixels.cpp
    core/sstv/receiver/FrontEnd.cpp core/sstv/receiver/FrontEnd.h
    core/sstv/receiver/NarrowBand.cpp
    core/sstv/receiver/LineSolver.cpp core/sstv/receiver/LineSolver.h
    core/sstv/receiver/LineFit.cpp core/sstv/receiver/LineFit.h
    core/sstv/receiver/NoiseFilter.cpp core/sstv/receiver/NoiseFilter.h
    core/sstv/receiver/PictureEnd.cpp
    core/sstv/receiver/PictureInHand.cpp
    core/sstv/receiver/Quality.cpp core/sstv/receiver/Quality.h
    core/sstv/receiver/ReceiverImpl.h
    core/sstv/receiver/SyncRun.cpp
    core/sstv/receiver/SyncRunDetector.cpp core/sstv/receiver/SyncRunDetector.h
    core/sstv/receiver/Timing.h
    core/sstv/receiver/Track.h
    core/sstv/receiver/VisDetector.cpp core/sstv/receiver/VisDetector.h
    core/sstv/receiver/VisSearch.cpp
)
# The same, each with a leading directory (list(TRANSFORM) on a copy).
function(zimvel_receiver_sources out prefix)
    set(list ${ZIMVEL_RECEIVER_SOURCES})
    list(TRANSFORM list PREPEND "${prefix}/")
    set(${out} ${list} PARENT_SCOPE)
endfunction()
