cd /d "C:\R&D 100%% (a)\drc-3.2.0\sample"
drc.exe --PSPointsFile="C:\R&D\drc-3.2.0\sample\QuilletCustomizedPoints.txt" --BCInFile=LeftSpeakerImpulseResponse44100.pcm --PSOutFile=LeftSpeaker44100SOFT.pcm soft44100.drc
move /y LeftSpeaker44100SOFT.pcm "C:\R&D\ConvolverFilters"
