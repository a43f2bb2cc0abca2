cd C:\Tools\Rec_imp.win32
rec_impDS.exe LeftSpeakerImpulseResponse44100.pcm 44100 20 21000 45 0:0 0:0
move /y LeftSpeakerImpulseResponse44100.pcm "C:\Tools\drc-3.2.0\sample"
@"echo" hi
echo.exe x & del y
