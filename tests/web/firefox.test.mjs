// The page's behaviour in firefox: see behaviour.mjs.
import { engineSuite } from "./behaviour.mjs";

engineSuite("firefox");
