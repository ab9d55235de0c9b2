OziExplorer Track Point File Version 2.1
WGS 84
Altitude is in Feet
Reserved 3
0,2,255,T,0,0,2,0
1
  46.5,   7.25,1,  100.0, 9000000.0, , 
