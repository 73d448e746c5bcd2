Dumpfile for the settlement program
[VERSION]
  1007 = Version
[END OF VERSION]
FILENAME            : C:\Projects\quay\settlements.sld
[Input Data]
   (left out)
[End of Input Data]
[Results]
[Vertical]
        0.000 =  X co-ordinate
        0.000 =  Z co-ordinate
[Time-Settlement per Load]
       4 = Time step count
       1 = Load step count
         0.0000     0.000000
        10.0000     0.016753
       100.0000     0.132136
      1000.0000     0.308802
[End of Time-Settlement per Load]
[Depths]
       5 = Depth count
        0.500
       -1.500
       -4.000
       -8.000
      -12.000
[End of Depths]
[Stresses]
[Column Indication]
Depth
Initial effective stress
Final effective stress
[End of Column Indication]
[Stress Data]
       5 = Depth step count
        0.500       0.0000      36.0000
       -1.500      18.0000      54.0000
       -4.000      40.5000      76.5000
       -8.000      76.5000     112.5000
      -12.000     112.5000     148.5000
[End of Stress Data]
[End of Stresses]
[Time-dependent Data]
[Column Indication]
Depth
Settlement
Effective stress
[End of Column Indication]
[Vertical Data at Time]
       0.000000 = Time in days
        0.500     0.00000000       0.000000
       -1.500     0.00000000      18.000000
       -4.000     0.00000000      40.500000
       -8.000     0.00000000      76.500000
      -12.000     0.00000000     112.500000
[End of Vertical Data at Time]
[Vertical Data at Time]
      10.000000 = Time in days
        0.500     0.01675256       1.945459
       -1.500     0.01407215      19.945459
       -4.000     0.01072164      42.445459
       -8.000     0.00536082      78.445459
      -12.000     0.00000000     114.445459
[End of Vertical Data at Time]
[Vertical Data at Time]
     100.000000 = Time in days
        0.500     0.13213644      15.344877
       -1.500     0.11099461      33.344877
       -4.000     0.08456732      55.844877
       -8.000     0.04228366      91.844877
      -12.000     0.00000000     127.844877
[End of Vertical Data at Time]
[Vertical Data at Time]
    1000.000000 = Time in days
        0.500     0.30880156      35.860827
       -1.500     0.25939331      53.860827
       -4.000     0.19763300      76.360827
       -8.000     0.09881650     112.360827
      -12.000     0.00000000     148.360827
[End of Vertical Data at Time]
[End of Time dependent Data]
[End of Vertical]
[RESIDUAL SETTLEMENTS]
[Column Indication]
Vertical
Time
Settlement
Residual settlement
[End of Column Indication]
[DATA COUNT]
        4 = Data count
[END OF DATA COUNT]
[RESIDUAL SETTLEMENT DATA]
      1        0.000     0.000000     0.310000
      1       10.000     0.016753     0.293247
      1      100.000     0.132136     0.177864
      1     1000.000     0.308802     0.001198
[END OF RESIDUAL SETTLEMENT DATA]
[End of Results]
[End of Dumpfile]
